// Index keys as Jet 4 stores them in index entries: each column value is a flag byte (present
// or null) followed by bytes whose unsigned order is the column's sort order. Here are the
// ascending forms of the whole-number columns (Byte, Integer, Long, Currency) and of Text
// under the General legacy sort order, for names made of ASCII letters and digits.
#pragma once

#include <cstddef>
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

// Bytes of an ascending whole-number column value in a key: the flag and the value.
inline constexpr std::size_t kMaxIntegerKeySize = 9;

// Writes an ascending value of a whole-number column of width bytes (1 Byte, 2 Integer,
// 4 Long, 8 Currency as its count of ten-thousandths) at out: the flag, then the value
// big-endian, with the sign bit flipped for the signed types so that unsigned byte order is
// numeric order. Returns the bytes written (1 + width). Never fails; width must be 1, 2, 4
// or 8.
std::size_t EncodeIntegerKey(std::int64_t value, std::size_t width, bool is_signed,
                             std::uint8_t* out);

// The same appended to key.
void AppendLongKey(std::int32_t value, std::vector<std::uint8_t>& key);
void AppendCurrencyKey(std::int64_t scaled, std::vector<std::uint8_t>& key);
// Appends the key of an ascending null column value: the null flag alone.
void AppendNullKey(std::vector<std::uint8_t>& key);

// Appends an ascending Text column value under the General legacy order (case-insensitive).
// Throws jet::Error naming the character if the text holds one outside ASCII letters and
// digits, for which this encoder has no codes.
void AppendTextKey(std::u16string_view text, std::vector<std::uint8_t>& key);

// The General legacy code of one ASCII letter or digit, or 0 if it has none here.
std::uint8_t GeneralLegacyCode(char16_t c);

}  // namespace jet
