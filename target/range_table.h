// The table a run fills and its six fields, and the end the last row gets: the names and
// values the writer writes and the check of a committed table reads back.
#pragma once

#include "source/address_value.h"

namespace velmora::range_table {

inline constexpr char kTableName[] = "IPTABLE";

inline constexpr char kStartIPNum[] = "StartIPNum";
inline constexpr char kStartIPText[] = "StartIPText";
inline constexpr char kEndIPNum[] = "EndIPNum";
inline constexpr char kEndIPText[] = "EndIPText";
inline constexpr char kCountry[] = "Country";
inline constexpr char kLocal[] = "Local";

// The end of the last row: the top of the address space, and its fixed dotted text.
inline constexpr AddressValue kTopAddress = AddressValue::FromWhole(4294967295);
inline constexpr char16_t kTopAddressText[] = u"255.255.255.255";

}  // namespace velmora::range_table
