// An address as a user gives it on the command line: dotted IPv4 text or a plain number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

inline constexpr std::int64_t kTopAddress = 4294967295;

// "1.2.3.4" (four decimal parts from 0 to 255, each of at most three digits) or a decimal
// number from 0 to 4294967295 (at most ten digits) as the address value; nullopt for anything
// else, signs, spaces and empty parts included.
std::optional<std::int64_t> ParseAddress(std::string_view text);

}  // namespace velmora
