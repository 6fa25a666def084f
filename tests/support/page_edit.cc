/*
 * Edits database pages directly inside a file held in a string, so that tests can build states
 * such as deleted or moved rows. The row edits follow one path: ReadStoredRows copies the rows of
 * a page out, the copy is changed, and WriteStoredRows lays the whole page out again. DeleteRow
 * also brings the indexes and the table's row count into line, while RewriteRow and
 * MoveRowWithinPage change only the data page. The file never changes its length here, so pointers
 * from PageBytes stay valid through these edits.
 */
#include "tests/support/page_edit.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "jet/ascii_case.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_page.h"

namespace velmora::testing {

using namespace jet::format;

namespace {

// Where page n starts in a file of size bytes.
std::size_t PageStart(std::size_t size, std::uint32_t page) {
  // The sum is made in 64 bits, so that the highest page number cannot wrap to 0 and pass. Page 2
  // needs a file of at least three whole pages.
  if ((std::uint64_t{page} + 1) * kPageSize > size) {
    throw jet::Error("page " + std::to_string(page) + " lies beyond the file");
  }
  return std::size_t{page} * kPageSize;
}

}  // namespace

std::uint8_t* PageBytes(std::string& file, std::uint32_t page) {
  return reinterpret_cast<std::uint8_t*>(file.data()) + PageStart(file.size(), page);
}

const std::uint8_t* PageBytes(const std::string& file, std::uint32_t page) {
  return reinterpret_cast<const std::uint8_t*>(file.data()) + PageStart(file.size(), page);
}

std::uint32_t PageCount(const std::string& file) {
  // The division rounds down, so an incomplete page at the end of the file is not counted.
  return static_cast<std::uint32_t>(file.size() / kPageSize);
}

jet::PageReadFunction PageReader(const std::string& file) {
  // The file is captured by reference: it must outlive the returned function, and later edits to
  // it show up in later reads.
  return [&file](std::uint32_t page, std::uint8_t* out) {
    std::memcpy(out, PageBytes(file, page), kPageSize);
  };
}

std::vector<StoredRow> ReadStoredRows(const std::string& file, std::uint32_t page) {
  const std::uint8_t* p = PageBytes(file, page);
  const jet::DataPageReader reader(p);
  std::vector<StoredRow> rows;
  for (std::size_t i = 0; i < reader.RowCount(); ++i) {
    // The slot word holds the row's offset and its flags together. Masking the offset away leaves
    // the flags in their original bit positions, ready to be combined again in WriteStoredRows.
    const std::uint16_t word = jet::Get16(p + kDataOffsetTable + kRowSlotSize * i);
    rows.push_back(StoredRow{jet::Bytes(reader.RowData(i), reader.RowData(i) + reader.Slot(i).size),
                             static_cast<std::uint16_t>(word & ~kRowOffsetMask)});
  }
  return rows;
}

void WriteStoredRows(std::string& file, std::uint32_t page, const std::vector<StoredRow>& rows) {
  std::uint8_t* p = PageBytes(file, page);
  std::size_t used = 0;
  // Each row costs its bytes plus one slot, even if it is empty. The check comes before the first
  // write, so a page that would overflow is left untouched.
  for (const StoredRow& row : rows) used += row.bytes.size() + kRowSlotSize;
  if (rows.size() > kMaxRowsPerPage || used > kEmptyDataPageFree) {
    throw jet::Error("the rows do not fit page " + std::to_string(page));
  }
  std::memset(p + kDataOffsetTable, 0, kPageSize - kDataOffsetTable);
  jet::Put16(p + kDataFreeSpaceOffset, static_cast<std::uint16_t>(kEmptyDataPageFree - used));
  jet::Put16(p + kDataRowCountOffset, static_cast<std::uint16_t>(rows.size()));
  // Rows are packed from the end of the page downwards, in slot order. Rows of 30 and 20 bytes
  // start at kPageSize - 30 and kPageSize - 50. An empty row takes the current offset without
  // moving it.
  std::size_t end = kPageSize;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    end -= rows[i].bytes.size();
    if (!rows[i].bytes.empty()) std::memcpy(p + end, rows[i].bytes.data(), rows[i].bytes.size());
    jet::Put16(p + kDataOffsetTable + kRowSlotSize * i,
               static_cast<std::uint16_t>(end | rows[i].flags));
  }
}

jet::TableDefinition TableDefinitionAt(const std::string& file, std::uint32_t tdef_page) {
  // Only one page is handed to the decoder, so the definition has to fit on that page.
  return jet::TableDefinition::DecodeFrom(PageBytes(file, tdef_page), kPageSize);
}

std::uint16_t ColumnNumber(const jet::TableDefinition& table, std::u16string_view name) {
  for (const jet::ColumnDefinition& c : table.columns) {
    if (jet::SameIgnoringAsciiCase(c.name, name)) return c.number;
  }
  throw jet::Error("the table has no such column");
}

// Rebuilds the row from its old values and replaces its bytes, keeping its slot and flags. Index
// entries are not updated, so a new value in an indexed column leaves the old key in the index. A
// slot past the last row throws.
void RewriteRow(std::string& file, std::uint32_t tdef_page, std::uint32_t page, std::size_t slot,
                const std::function<void(jet::RowBuilder&, const jet::TableDefinition&)>& edit,
                const std::vector<std::u16string_view>& nulled) {
  const jet::TableDefinition table = TableDefinitionAt(file, tdef_page);
  const jet::RowLayout layout(table);
  std::vector<StoredRow> rows = ReadStoredRows(file, page);
  const jet::RowReader reader(layout, rows.at(slot).bytes.data(), rows.at(slot).bytes.size());
  jet::RowBuilder builder(layout);
  builder.Clear();
  for (const jet::ColumnDefinition& c : table.columns) {
    const auto named = [&](std::u16string_view name) {
      return jet::SameIgnoringAsciiCase(c.name, name);
    };
    // Columns that are null or listed in nulled are left unset. Because edit runs after this loop,
    // it can replace a copied value or fill one of those columns.
    if (reader.IsNull(c.number) || std::any_of(nulled.begin(), nulled.end(), named)) continue;
    const jet::Bytes value = reader.Raw(c.number);
    builder.SetBytes(c.number, value.data(), value.size());
  }
  edit(builder, table);
  rows[slot].bytes = builder.Encode();
  WriteStoredRows(file, page, rows);
}

namespace {

// The pages of an index tree level by level, the root first, the leaves last.
std::vector<std::vector<std::uint32_t>> IndexLevels(const std::string& file, std::uint32_t root) {
  // Goes down one level at a time and returns at the first leaf it meets, which assumes that all
  // leaves lie at the same depth. The tail page is added after the children of its node, which
  // keeps each level in key order.
  std::vector<std::vector<std::uint32_t>> levels = {{root}};
  for (;;) {
    std::vector<std::uint32_t> below;
    for (std::uint32_t p : levels.back()) {
      const jet::IndexPage page = jet::DecodeIndexPage({PageBytes(file, p), kPageSize});
      if (page.header.leaf) return levels;
      for (std::size_t i = 0; i < page.Count(); ++i) below.push_back(page.ChildPage(i));
      if (page.header.tail_page != 0) below.push_back(page.header.tail_page);
    }
    levels.push_back(std::move(below));
  }
}

struct IndexEntry {
  jet::Bytes key;
  jet::Bytes pointer;  // the row pointer, and a node entry's child page
};

std::vector<IndexEntry> IndexEntries(const jet::IndexPage& page) {
  std::vector<IndexEntry> entries;
  for (std::size_t i = 0; i < page.Count(); ++i) {
    // An entry is its key followed by its pointer bytes, so the pointer starts key.size() bytes
    // in. Both are copied, which lets the page be overwritten while the entries are in use.
    const auto entry = page.Entry(i);
    const auto key = page.Key(i);
    entries.push_back({{key.begin(), key.end()}, {entry.begin() + key.size(), entry.end()}});
  }
  return entries;
}

// Writes the index page anew with entries, keeping its header and, where every entry still
// shares it, its prefix.
void WriteIndexPage(std::string& file, std::uint32_t number, const jet::IndexPage& page,
                    const std::vector<IndexEntry>& entries) {
  // A single entry that is shorter than the prefix, or differs from the first entry within it,
  // sets the prefix to 0. With a prefix of 3, keys that agree in only two bytes are written
  // without one.
  std::size_t prefix = page.prefix_length;
  for (const IndexEntry& e : entries) {
    if (e.key.size() < prefix ||
        !std::equal(e.key.begin(), e.key.begin() + static_cast<std::ptrdiff_t>(prefix),
                    entries.front().key.begin())) {
      prefix = 0;
    }
  }
  jet::IndexPageWriter writer(PageBytes(file, number), page.header, prefix);
  for (const IndexEntry& e : entries) {
    writer.Add(e.key.data(), e.key.size(), e.pointer.data(), e.pointer.size());
  }
  writer.Finish();
}

// The last leaf entry below an index page: its key and row pointer.
jet::Bytes LastEntryBelow(const std::string& file, std::uint32_t number) {
  const jet::IndexPage page = jet::DecodeIndexPage({PageBytes(file, number), kPageSize});
  if (page.header.leaf) {
    if (page.Count() == 0) throw jet::Error("an index leaf is empty");
    const auto last = page.Entry(page.Count() - 1);
    return {last.begin(), last.end()};
  }
  // The tail page, where there is one, lies after all child entries and therefore leads to the
  // last leaf.
  return LastEntryBelow(
      file, page.header.tail_page != 0 ? page.header.tail_page : page.ChildPage(page.Count() - 1));
}

// Takes the row's entries out of every index of its table, as writers do when they delete a
// row: from its leaf, from the node entries that named it, and from the unique-key count.
void RemoveIndexEntries(std::string& file, std::uint32_t tdef_page, std::uint32_t row_page,
                        std::size_t slot) {
  const jet::TableDefinition table = TableDefinitionAt(file, tdef_page);
  for (std::size_t i = 0; i < table.real_indexes.size(); ++i) {
    const auto levels = IndexLevels(file, table.real_indexes[i].root_page);
    std::uint32_t unique = 0;
    // Lives across the leaves, so that equal keys on both sides of a page border count once. The
    // keys A, A, B give a count of 2.
    jet::Bytes previous_key;
    for (std::uint32_t p : levels.back()) {
      const jet::IndexPage page = jet::DecodeIndexPage({PageBytes(file, p), kPageSize});
      std::vector<IndexEntry> entries = IndexEntries(page);
      std::erase_if(entries, [&](const IndexEntry& e) {
        // A pointer starts with three page bytes, highest first, and then the row number: 00 01 02
        // 05 means row 5 on page 258.
        const std::uint32_t entry_page =
            static_cast<std::uint32_t>(e.pointer[0] << 16 | e.pointer[1] << 8 | e.pointer[2]);
        return entry_page == row_page && e.pointer[3] == slot;
      });
      if (entries.size() != page.Count()) WriteIndexPage(file, p, page, entries);
      for (const IndexEntry& e : entries) {
        if (e.key != previous_key) ++unique;
        previous_key = e.key;
      }
    }
    // Starts at the level above the leaves and ends at the root; with three levels l takes the
    // values 1 and 0. If the root is itself a leaf, the body never runs.
    for (std::size_t l = levels.size() - 1; l-- > 0;) {
      for (std::uint32_t p : levels[l]) {
        const jet::IndexPage page = jet::DecodeIndexPage({PageBytes(file, p), kPageSize});
        std::vector<IndexEntry> entries = IndexEntries(page);
        for (std::size_t k = 0; k < entries.size(); ++k) {
          // A node entry repeats the key and row pointer of the last leaf entry below its child,
          // so it is refreshed from there. An emptied leaf met on the way makes LastEntryBelow
          // throw.
          const jet::Bytes last = LastEntryBelow(file, page.ChildPage(k));
          const std::size_t key_size = last.size() - jet::index_page::kLeafRowPointerSize;
          entries[k].key.assign(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(key_size));
          // Only the leading row pointer is replaced; the child page number behind it stays, which
          // keeps the tree's links intact.
          std::copy(last.begin() + static_cast<std::ptrdiff_t>(key_size), last.end(),
                    entries[k].pointer.begin());
        }
        WriteIndexPage(file, p, page, entries);
      }
    }
    jet::Put32(PageBytes(file, tdef_page) + table.UniqueCountOffset(i), unique);
  }
}

}  // namespace

// The slot itself remains, so the other rows keep their numbers and the pointers to them stay
// right. Each call lowers the table's row count by one, so it is meant for a row that is still
// counted.
void DeleteRow(std::string& file, std::uint32_t tdef_page, std::uint32_t page, std::size_t slot,
               Deletion how) {
  RemoveIndexEntries(file, tdef_page, page, slot);
  std::vector<StoredRow> rows = ReadStoredRows(file, page);
  StoredRow& row = rows.at(slot);
  row.flags = static_cast<std::uint16_t>(row.flags | kRowDeletedFlag | kRowOverflowFlag);
  // kJet drops the row's bytes and gives the space back; otherwise the old bytes stay behind the
  // flagged slot.
  if (how == Deletion::kJet) row.bytes.clear();
  WriteStoredRows(file, page, rows);
  std::uint8_t* tdef = PageBytes(file, tdef_page);
  jet::Put32(tdef + kTdefRowCountOffset, jet::Get32(tdef + kTdefRowCountOffset) - 1);
}

// Appends a copy of the row as a new last slot and turns the old slot into a pointer to it. The
// copy carries the deleted flag, so it is not taken for a second row, and the old slot carries the
// overflow flag. The page needs room for the copy and one more slot.
void MoveRowWithinPage(std::string& file, std::uint32_t page, std::size_t slot) {
  std::vector<StoredRow> rows = ReadStoredRows(file, page);
  StoredRow& header = rows.at(slot);
  StoredRow moved{header.bytes, kRowDeletedFlag};
  // rows.size() is taken before the copy is added, so it is the number the copy will get: with
  // three rows, slots 0 to 2, the copy becomes row 3.
  const jet::RowPointer to{page, static_cast<std::uint8_t>(rows.size())};
  // The old slot keeps its length, padded with zeros after the pointer, so the row must be at
  // least as long as an encoded pointer.
  std::fill(header.bytes.begin(), header.bytes.end(), 0);
  to.EncodeTo(header.bytes.data());
  header.flags = static_cast<std::uint16_t>(header.flags | kRowOverflowFlag);
  rows.push_back(std::move(moved));
  WriteStoredRows(file, page, rows);
}

namespace {

// Where the map row where names lies on its page: its offset and size.
std::pair<std::size_t, std::size_t> MapRow(const std::string& file, const jet::RowPointer& where) {
  const jet::DataPageReader reader(PageBytes(file, where.page));
  if (where.row >= reader.RowCount()) throw jet::Error("no such usage map row");
  return {reader.Slot(where.row).offset, reader.Slot(where.row).size};
}

}  // namespace

jet::UsageMap UsageMapAt(const std::string& file, const jet::RowPointer& where) {
  const auto [offset, size] = MapRow(file, where);
  return jet::UsageMap::DecodeFrom(PageBytes(file, where.page) + offset, size);
}

// Encodes the new map over the old one, within the size the row already has. Neither the slot
// table nor any other row on the page moves.
void ReplaceUsageMap(std::string& file, const jet::RowPointer& where, const jet::UsageMap& map) {
  const auto [offset, size] = MapRow(file, where);
  map.EncodeTo(PageBytes(file, where.page) + offset, size);
}

}  // namespace velmora::testing
