// Index keys as Jet 4 stores them in index entries: each column value is a flag byte (present
// or null) followed by bytes whose unsigned order is the column's sort order. Only the key
// forms the catalog needs are here: Long (and Integer-sized ids) and Text under the General
// legacy sort order, for names made of ASCII letters and digits.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace jet {

// Flag byte that opens an ascending, non-null column value in a key.
inline constexpr std::uint8_t kKeyValuePresent = 0x7F;
// Flag byte of an ascending null column value.
inline constexpr std::uint8_t kKeyValueNull = 0x00;
// Ends the character codes of a General legacy text key.
inline constexpr std::uint8_t kTextKeyEndOfCodes = 0x01;
// Ends a General legacy text key that has no extra (case or accent) codes.
inline constexpr std::uint8_t kTextKeyEnd = 0x00;

// Appends an ascending Long column value: the flag, then the value big-endian with its sign
// bit flipped, so that unsigned byte order is signed numeric order.
void AppendLongKey(std::int32_t value, std::vector<std::uint8_t>& key);

// Appends an ascending Text column value under the General legacy order (case-insensitive).
// Throws jet::Error naming the character if the text holds one outside ASCII letters and
// digits, for which this encoder has no codes.
void AppendTextKey(std::u16string_view text, std::vector<std::uint8_t>& key);

// The General legacy code of one ASCII letter or digit, or 0 if it has none here.
std::uint8_t GeneralLegacyCode(char16_t c);

}  // namespace jet
