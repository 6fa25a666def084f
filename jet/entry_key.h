// The key a row has in one of its table's indexes, as the index's entries hold it: what a
// seek checks a row it found against, and what the check compares every entry with.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/row.h"
#include "jet/table_definition.h"

namespace jet {

// The row's key in index, a real index of table; nullopt where this engine cannot make it:
// a column it does not know or that descends, a type without a key encoding here, a text
// outside what the key encoder knows, or a row too damaged to read.
std::optional<std::vector<std::uint8_t>> RowKey(const TableDefinition& table,
                                                const RealIndexDefinition& index,
                                                const RowReader& row);

}  // namespace jet
