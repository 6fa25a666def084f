// Code page 936, the double-byte code page of simplified Chinese: a byte below 0x80 is one
// character of the same code, a byte from 0x80 on is a lead byte followed by one trail byte.
// The table of pairs is generated (tools/cp936gen) from a platform converter so that every
// platform decodes alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The character given for a pair the code page does not define.
inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

inline constexpr int kCp936FirstLead = 0x80;  // lowest byte that opens a pair
inline constexpr int kCp936LeadCount = 128;   // lead bytes 0x80 to 0xFF
inline constexpr int kCp936TrailCount = 256;  // every byte may follow a lead byte

// Row (lead - 0x80) holds the characters of the pairs with that lead byte, one per trail byte.
extern const char16_t kCp936Pairs[kCp936LeadCount * kCp936TrailCount];

// The character of the pair lead, trail; lead must be 0x80 or more.
inline char16_t DecodeCp936Pair(std::uint8_t lead, std::uint8_t trail) {
  return kCp936Pairs[(static_cast<unsigned>(lead) - kCp936FirstLead) * kCp936TrailCount + trail];
}

// The code page 936 bytes of a text, the inverse of the decoder, for the tools that write
// sources; nullopt if a character has no pair (the lowest pair wins where several decode
// alike).
std::optional<std::string> EncodeCp936(std::u16string_view text);

}  // namespace velmora
