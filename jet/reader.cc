#include "jet/reader.h"

#include <string>

#include "jet/ascii_case.h"
#include "jet/catalog.h"
#include "jet/data_page.h"
#include "jet/entry_key.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/live_row.h"
#include "jet/open_check.h"
#include "jet/page_io.h"
#include "jet/text_codec.h"

namespace jet {
namespace {

using namespace format;
namespace platform = velmora::platform;

std::string RowName(const RowPointer& where) {
  return "row " + std::to_string(where.row) + " on page " + std::to_string(where.page);
}

}  // namespace

bool Reader::LooksLikeDatabase(std::string_view head) {
  return head.size() > kEngineNameOffset + kEngineNameSize &&
         head[kPageTypeOffset] == static_cast<char>(kPageDefinition) &&
         head.compare(kEngineNameOffset, sizeof kEngineName, kEngineName, sizeof kEngineName) == 0;
}

Reader::Reader(const std::string& path) : page_(kPageSize) {
  try {
    file_ = std::make_unique<platform::RandomAccessFile>(
        path, platform::RandomAccessFile::Mode::kReadOnly);
    pages_ = CheckOpenable(*file_);
  } catch (const platform::FileError& e) {
    throw Error(std::string("cannot read the database: ") + e.what());
  }
  const PageReadFunction read_file = PageReaderOf(*file_);
  read_ = [read_file, pages = pages_](std::uint32_t page, std::uint8_t* out) {
    if (page >= pages) {
      throw Error("the database is damaged: it points to page " + std::to_string(page) +
                  ", beyond the end of the file");
    }
    read_file(page, out);
  };
}

Reader::~Reader() = default;

const ColumnDefinition* Reader::Table::Column(std::u16string_view column) const {
  for (const ColumnDefinition& c : definition.columns) {
    if (SameIgnoringAsciiCase(c.name, column)) return &c;
  }
  return nullptr;
}

std::optional<std::size_t> Reader::Table::IndexOn(std::uint16_t column) const {
  for (std::size_t i = 0; i < definition.real_indexes.size(); ++i) {
    const RealIndexDefinition& index = definition.real_indexes[i];
    if (index.columns.size() == 1 && index.columns[0].number == column &&
        index.columns[0].flags == kIndexColumnAscending) {
      return i;
    }
  }
  return std::nullopt;
}

std::string Reader::Table::IndexName(std::size_t index) const {
  for (const LogicalIndexDefinition& l : definition.logical_indexes) {
    if (l.real_index == index) return "index " + ToUtf8(l.name) + " of " + ToUtf8(name);
  }
  return "index " + std::to_string(index) + " of " + ToUtf8(name);
}

std::optional<Reader::Table> Reader::FindTable(std::u16string_view name) const {
  const std::uint32_t tdef = FindTablePage(ReadCatalog(read_, pages_), name);
  if (tdef == 0) return std::nullopt;
  TableDefinition definition = LoadTableDefinition(read_, tdef, pages_).definition;
  RowLayout layout(definition);
  return Table{std::u16string(name), tdef, std::move(definition), std::move(layout)};
}

RowReader Reader::ReadRow(const Table& table, const RowPointer& where) {
  if (page_number_ != where.page || where.page == 0) {
    page_number_ = 0;
    read_(where.page, page_.data());
    page_number_ = where.page;
  }
  if (page_[kPageTypeOffset] != kPageData ||
      Get32(page_.data() + kDataOwnerOffset) != table.tdef_page) {
    throw Error("the database is damaged: it names " + RowName(where) +
                ", which holds no rows of " + ToUtf8(table.name));
  }
  const DataPageReader reader(page_.data());
  if (where.row >= reader.RowCount() || reader.Slot(where.row).deleted) {
    throw Error("the database is damaged: it names " + RowName(where) + ", which holds no row");
  }
  const RowBytes bytes = LiveRowBytes(read_, pages_, table.tdef_page, reader, where.row, moved_);
  return RowReader(table.layout, bytes.data, bytes.size);
}

std::optional<Reader::Found> Reader::RowAtOrBelow(const Table& table, std::size_t index,
                                                  std::int64_t value) {
  const RealIndexDefinition& real = table.definition.real_indexes.at(index);
  const ColumnDefinition* column =
      real.columns.size() == 1 ? table.definition.ColumnByNumber(real.columns[0].number) : nullptr;
  const std::size_t width = column != nullptr ? IntegerWidth(column->type) : 0;
  if (width == 0 || real.columns[0].flags != kIndexColumnAscending) {
    throw Error(table.IndexName(index) + " is not an ascending index on one whole-number column");
  }
  std::uint8_t key[kMaxIntegerKeySize];
  const std::size_t size = EncodeIntegerKey(value, width, column->type != kTypeByte, key);
  IndexSeek& seek =
      seeks_.try_emplace(real.root_page, read_, table.tdef_page, real.root_page).first->second;
  const std::optional<IndexSeek::Entry> entry = seek.LastAtOrBelow({key, size});
  // Nulls sort before every number: none is at or below a value.
  if (!entry || entry->key.empty() || entry->key[0] == kKeyValueNull) return std::nullopt;
  const RowPointer place{entry->page, entry->row};
  RowReader row = ReadRow(table, place);
  if (RowKey(table.definition, real, row) != entry->key) {
    throw Error("the database is damaged: the entry of " + table.IndexName(index) +
                " that leads to " + RowName(place) + " holds another key than the row");
  }
  return Found{place, row};
}

}  // namespace jet
