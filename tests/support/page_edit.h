// Changes to the pages of a database held in memory, for tests that damage a file or give it
// the shapes other writers leave: a row rewritten, rows deleted the way Jet deletes them or
// the way other writers do, a row moved as writers move a row that grew, a usage map
// replaced. Each works on the whole file's bytes and throws jet::Error when a page is not
// what it expects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/bytes.h"
#include "jet/row.h"
#include "jet/row_pointer.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"

namespace velmora::testing {

// The bytes of page n, and the pages in the file.
std::uint8_t* PageBytes(std::string& file, std::uint32_t page);
const std::uint8_t* PageBytes(const std::string& file, std::uint32_t page);
std::uint32_t PageCount(const std::string& file);
// Reads pages of the file in memory.
jet::PageReadFunction PageReader(const std::string& file);

// A slot of a data page as it is stored: the row's bytes and the flags of its offset word.
struct StoredRow {
  jet::Bytes bytes;
  std::uint16_t flags = 0;  // jet::format::kRowDeletedFlag, kRowOverflowFlag
};
std::vector<StoredRow> ReadStoredRows(const std::string& file, std::uint32_t page);
// Lays the rows out again from the end of the page, slot 0 first, and sets the page's row
// count and free space; the rest of its header stays.
void WriteStoredRows(std::string& file, std::uint32_t page, const std::vector<StoredRow>& rows);

// The definition on the TDEF page, which must be a single page.
jet::TableDefinition TableDefinitionAt(const std::string& file, std::uint32_t tdef_page);
// The number of the column of that name.
std::uint16_t ColumnNumber(const jet::TableDefinition& table, std::u16string_view name);

// Rewrites the row in slot of page through edit, which gets a builder holding the row's
// values (texts as they were stored, the columns named in nulled left null) and the table's
// definition.
void RewriteRow(std::string& file, std::uint32_t tdef_page, std::uint32_t page, std::size_t slot,
                const std::function<void(jet::RowBuilder&, const jet::TableDefinition&)>& edit,
                const std::vector<std::u16string_view>& nulled = {});

// How a writer deletes a row. Both flag the slot deleted and moved, take the row's entries
// out of the table's indexes and lower the table's row count; Jet also takes the row's bytes
// out of the page, moving the rows below it up.
enum class Deletion { kJet, kFlagOnly };
void DeleteRow(std::string& file, std::uint32_t tdef_page, std::uint32_t page, std::size_t slot,
               Deletion how);

// Moves the row as writers move a row that grew: its bytes go to a new slot at the end of the
// same page, flagged deleted so that scans pass over them, and its own slot, flagged moved,
// holds only a row pointer to them.
void MoveRowWithinPage(std::string& file, std::uint32_t page, std::size_t slot);

// The usage map in the row where names, and a new map written into that row, which keeps its
// size.
jet::UsageMap UsageMapAt(const std::string& file, const jet::RowPointer& where);
void ReplaceUsageMap(std::string& file, const jet::RowPointer& where, const jet::UsageMap& map);

}  // namespace velmora::testing
