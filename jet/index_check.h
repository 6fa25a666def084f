// The consistency check of a table's indexes, for velmora-check and the tests: every level of
// each tree, the order of the keys, the links between the pages of a level, the node entries
// against their children's last entries, the usage map against the pages of the tree, and
// the leaf entries against the table's live rows and their keys.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "jet/row.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"

namespace jet {

struct IndexCheckInput {
  const PageReadFunction& read;  // fails clearly for a page beyond the end of the file
  std::uint32_t page_count;
  const std::string& table_name;
  std::uint32_t tdef_page;
  const TableDefinition& table;
  const RowLayout& layout;
  // The table's live rows: (data page, row number).
  const std::set<std::pair<std::uint32_t, std::uint8_t>>& live_rows;
};

// Checks every index of the table and appends each problem found to problems; a damaged page
// is a problem, never a failure. Returns the pages the indexes and their usage maps occupy.
std::vector<std::uint32_t> CheckTableIndexes(const IndexCheckInput& in,
                                             std::vector<std::string>& problems);

}  // namespace jet
