// An address as a user gives it on the command line: dotted IPv4 text or a plain number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// "1.2.3.4" (four decimal parts from 0 to 255) or a decimal number from 0 to 4294967295 as
// the address value, every part and number without a leading zero ("0" and "0.0.0.0" are
// zero); nullopt for anything else, leading zeros, signs, spaces and empty parts included.
std::optional<std::int64_t> ParseAddress(std::string_view text);

}  // namespace velmora
