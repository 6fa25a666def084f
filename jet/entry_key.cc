#include "jet/entry_key.h"

#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"

namespace jet {

std::optional<std::vector<std::uint8_t>> RowKey(const TableDefinition& table,
                                                const RealIndexDefinition& index,
                                                const RowReader& row) {
  std::vector<std::uint8_t> key;
  try {
    for (const IndexColumn& ic : index.columns) {
      const ColumnDefinition* c = table.ColumnByNumber(ic.number);
      if (c == nullptr || ic.flags != format::kIndexColumnAscending) return std::nullopt;
      if (row.IsNull(ic.number)) {
        AppendNullKey(key);
      } else if (const std::size_t width = format::IntegerWidth(c->type); width != 0) {
        std::uint8_t bytes[kMaxIntegerKeySize];
        const std::size_t n =
            EncodeIntegerKey(row.Integer(ic.number), width, c->type != format::kTypeByte, bytes);
        key.insert(key.end(), bytes, bytes + n);
      } else if (c->type == format::kTypeText) {
        AppendTextKey(row.Text(ic.number), key);
      } else {
        return std::nullopt;
      }
    }
  } catch (const Error&) {
    return std::nullopt;
  }
  return key;
}

}  // namespace jet
