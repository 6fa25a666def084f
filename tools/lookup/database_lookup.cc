/*
 * Finds the IPTABLE row with the greatest StartIPNum not above an address and prints it as one
 * tab-separated line. The constructor does the work needed once: it opens the file, checks that it
 * can be used, and resolves the table, its columns and an index on StartIPNum. Write then encodes
 * the address as an index key, seeks, and follows the entry found to its data page and row. Both
 * fill the same page buffer, so each read replaces what it held before.
 */
#include "tools/lookup/database_lookup.h"

#include <stdexcept>

#include "jet/ascii_case.h"
#include "jet/catalog.h"
#include "jet/data_page.h"
#include "jet/definition_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/live_row.h"
#include "jet/page_io.h"
#include "source/address_value.h"

namespace velmora {
namespace {

using namespace jet::format;

constexpr char16_t kTableName[] = u"IPTABLE";
constexpr char16_t kIndexedColumn[] = u"StartIPNum";
constexpr std::size_t kCurrencyWidth = 8;

// Gives the column's number, not its position in the list. A missing column throws, so the
// constructor fails before any lookup. Copying the name character by character into the message
// works because the names asked for here are ASCII.
std::uint16_t ColumnNamed(const jet::TableDefinition& table, std::u16string_view name) {
  for (const jet::ColumnDefinition& c : table.columns) {
    if (jet::SameIgnoringAsciiCase(c.name, name)) return c.number;
  }
  throw std::runtime_error("IPTABLE has no column " + std::string(name.begin(), name.end()));
}

}  // namespace

// The length is tested first because the other two tests look at fixed offsets in head; a file too
// short for them gives false.
bool DatabaseLookup::LooksLikeDatabase(const std::string& head) {
  return head.size() > kEngineNameOffset + kEngineNameSize &&
         head[kPageTypeOffset] == static_cast<char>(kPageDefinition) &&
         head.compare(kEngineNameOffset, sizeof kEngineName, kEngineName, sizeof kEngineName) == 0;
}

DatabaseLookup::DatabaseLookup(const std::string& path) : page_(kPageSize) {
  try {
    file_ = std::make_unique<platform::RandomAccessFile>(
        path, platform::RandomAccessFile::Mode::kReadOnly);
  } catch (const platform::FileError& e) {
    throw std::runtime_error(e.what());
  }
  pages_ = jet::PageCount(*file_);
  if (pages_ == 0) throw std::runtime_error("the file is not a Jet database: it is too short");
  const jet::PageReadFunction read_file = jet::PageReaderOf(*file_);
  // Every pointer is followed, so a page beyond the end is a damaged file, named.
  read_ = [read_file, pages = pages_](std::uint32_t page, std::uint8_t* out) {
    if (page >= pages) {
      throw jet::Error("the database is damaged: it points to page " + std::to_string(page) +
                       ", beyond the end of the file");
    }
    read_file(page, out);
  };
  const jet::PageReadFunction& read = read_;
  // The key is checked before the catalog is read, so an encrypted file is reported as such and
  // its other pages are not decoded.
  read(kDefinitionPage, page_.data());
  if (jet::DefinitionPage::DecodeFrom(page_.data()).database_key != 0) {
    throw std::runtime_error("the database is encrypted; encryption is not supported");
  }
  tdef_page_ = jet::FindTablePage(jet::ReadCatalog(read, pages_), kTableName);
  if (tdef_page_ == 0) throw std::runtime_error("the database has no table IPTABLE");
  table_ = jet::LoadTableDefinition(read, tdef_page_, pages_).definition;
  layout_ = std::make_unique<jet::RowLayout>(table_);
  // The values are matched to the fields of Columns by position, so this order must follow their
  // declaration.
  columns_ = Columns{ColumnNamed(table_, kIndexedColumn), ColumnNamed(table_, u"StartIPText"),
                     ColumnNamed(table_, u"EndIPNum"),    ColumnNamed(table_, u"EndIPText"),
                     ColumnNamed(table_, u"Country"),     ColumnNamed(table_, u"Local")};
  // Write builds its search key as a scaled Currency value, which compares correctly only with
  // keys of a Currency column.
  if (table_.ColumnByNumber(columns_.start_num)->type != kTypeCurrency) {
    throw std::runtime_error("StartIPNum of IPTABLE is not a Currency column");
  }
  // Only an index on this column alone, with exactly the ascending flag, will do: the search key
  // holds one value, and the seek relies on rising order. The first match is taken.
  for (const jet::RealIndexDefinition& index : table_.real_indexes) {
    if (index.columns.size() == 1 && index.columns[0].number == columns_.start_num &&
        index.columns[0].flags == kIndexColumnAscending) {
      seek_.emplace(read, tdef_page_, index.root_page);
      break;
    }
  }
  if (!seek_) {
    throw std::runtime_error(
        "IPTABLE has no index on StartIPNum (databases converted before it had one have none)");
  }
}

DatabaseLookup::~DatabaseLookup() = default;

bool DatabaseLookup::Write(std::int64_t address, RowOutput& out) {
  std::uint8_t key[jet::kMaxIntegerKeySize];
  // The address is scaled as the stored starts are, so that the key's bytes compare directly with
  // those in the index.
  const std::size_t size =
      jet::EncodeIntegerKey(address * AddressValue::kScale, kCurrencyWidth, true, key);
  // With starts 0, 256 and 512, address 300 finds the entry for 256. The match rests on the start
  // alone; the row's end is not compared.
  const std::optional<jet::IndexSeek::Entry> found = seek_->LastAtOrBelow({key, size});
  // Null starts sort before every number: they hold no address.
  if (!found || found->key.empty() || found->key[0] == jet::kKeyValueNull) return false;

  read_(found->page, page_.data());
  // The owner is checked as well as the page type, since another table's data page would otherwise
  // be decoded with IPTABLE's layout.
  if (page_[kPageTypeOffset] != kPageData ||
      jet::Get32(page_.data() + kDataOwnerOffset) != tdef_page_) {
    throw jet::Error("the index points to page " + std::to_string(found->page) +
                     ", which holds no rows of IPTABLE");
  }
  const jet::DataPageReader reader(page_.data());
  // The row number is checked against the count first, so that Slot is not asked for a slot the
  // page lacks.
  if (found->row >= reader.RowCount() || reader.Slot(found->row).deleted) {
    throw jet::Error("the index points to a row that does not exist");
  }
  // A row that moved is read where its slot's pointer leads.
  const jet::RowBytes bytes =
      jet::LiveRowBytes(read_, pages_, tdef_page_, reader, found->row, moved_);
  // The row is built on bytes given by address and size, so leave page_ and moved_ unchanged until
  // the last column is written.
  const jet::RowReader row(*layout_, bytes.data, bytes.size);
  // A null prints as an empty field.
  const auto number = [&](std::uint16_t column) {
    if (!row.IsNull(column)) out.Currency(row.Integer(column));
  };
  // The tabs are appended outside the helper, so a null number still leaves its place and the line
  // keeps six fields.
  number(columns_.start_num);
  out.Append('\t');
  out.Text(row.Text(columns_.start_text));
  out.Append('\t');
  number(columns_.end_num);
  out.Append('\t');
  out.Text(row.Text(columns_.end_text));
  out.Append('\t');
  out.Text(row.Text(columns_.country));
  out.Append('\t');
  out.Text(row.Text(columns_.local));
  out.Append('\n');
  // False means that no start lies at or below the address, while damage throws. Flushing and
  // finishing the output are left to the caller.
  return true;
}

}  // namespace velmora
