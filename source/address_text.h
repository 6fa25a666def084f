// The dotted-decimal text of an address value: 16909060 gives "1.2.3.4", -1 gives "0.0.0.-1".
// The octets are split off least significant first, each as the value minus its truncated
// 256th times 256, so a negative value keeps its sign in the lowest octet: exact for every
// whole number from -1 to 4294967296 (4294967296 gives "0.0.0.0").
#pragma once

#include <cstddef>
#include <string>

#include "source/address_value.h"

namespace velmora {

std::u16string AddressText(AddressValue value);

// The longest text AddressText can give: four octets of up to four characters ("-255")
// and three dots.
inline constexpr std::size_t kAddressTextMax = 19;

// The same text in ASCII into out (at least kAddressTextMax bytes); returns its length.
// For writers that format millions of addresses without allocating.
std::size_t AddressTextAscii(AddressValue value, char* out);

// The same text in UTF-16 into out (at least kAddressTextMax units); returns its length.
std::size_t AddressTextUtf16(AddressValue value, char16_t* out);

}  // namespace velmora
