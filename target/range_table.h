// IPTABLE, the table a run fills: its name, its six fields, its shape as the template holds it
// (the engine is handed it; it knows no table of ours), and the row rule that ends every row.
// The writer, the check of a committed table and the tools that print rows all take them
// from here.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "jet/table_shape.h"
#include "source/address_value.h"

namespace velmora::range_table {

inline constexpr char kTableName[] = "IPTABLE";

// The fields of RangeRow, in the table's column order.
inline constexpr char kStartIPNum[] = "StartIPNum";
inline constexpr char kStartIPText[] = "StartIPText";
inline constexpr char kEndIPNum[] = "EndIPNum";
inline constexpr char kEndIPText[] = "EndIPText";
inline constexpr char kCountry[] = "Country";
inline constexpr char kLocal[] = "Local";

// The columns, their types and sizes (an address's dotted text has at most 15 characters, a
// location text 255), and the index StartIPNum on StartIPNum, through which a lookup finds
// the row of an address.
const jet::TableShape& Shape();

// The one statement the writer issues: every row and column of the table, updatable.
inline constexpr auto kRowSource = [] {
  constexpr std::string_view head = "select * from ";
  constexpr std::string_view tail = " T0";
  std::array<char, head.size() + std::size(kTableName) - 1 + tail.size() + 1> text{};
  auto at = std::copy(head.begin(), head.end(), text.begin());
  at = std::copy(std::begin(kTableName), std::end(kTableName) - 1, at);
  std::copy(tail.begin(), tail.end(), at);
  return text;
}();

// The row rule. A range's row ends one below the start of the range after it, computed
// exactly (a next start of 0 gives -1); the last row ends at the top of the address space,
// with the fixed end text "255.255.255.255", never computed.
inline constexpr AddressValue kTopAddress = AddressValue::FromWhole(4294967295);
inline constexpr char16_t kTopAddressText[] = u"255.255.255.255";

struct RowEnd {
  AddressValue number;  // EndIPNum
  bool last = false;    // the last row: its EndIPText is kTopAddressText
};
// The end of the row of a range followed by one that starts at next_start.
constexpr RowEnd EndBefore(AddressValue next_start) {
  return RowEnd{next_start - AddressValue::FromWhole(1), false};
}
// The end of the last row.
inline constexpr RowEnd kLastRowEnd{kTopAddress, true};

}  // namespace velmora::range_table
