// Text values in rows: plain UCS-2LE, or "compressed unicode" (FF FE, then one byte per
// character while in compressed mode, a 00 byte toggling to two-byte characters and back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jet {

// Whether a text goes compressed into a column that allows it: more than 2 characters, at
// most 1024, all in U+0001..U+00FF.
bool CompressesText(std::u16string_view text);

// Bytes the text takes in a row.
std::size_t EncodedTextSize(std::u16string_view text, bool column_allows_compression);

// Writes the text as a row stores it; out has room for EncodedTextSize bytes. Returns them.
std::size_t EncodeText(std::u16string_view text, bool column_allows_compression, std::uint8_t* out);

// UTF-8 for messages and reports; surrogate pairs become one character, lone ones U+FFFD.
std::string ToUtf8(std::u16string_view text);
// The same, appended to out.
void AppendUtf8(std::u16string_view text, std::string& out);

// Reads a stored text, compressed or plain. An odd plain length drops the last byte.
std::u16string DecodeText(const std::uint8_t* data, std::size_t size);

// Why the bytes of a text value are not a text as Jet and this engine store one, or nullptr
// when they are: plain UCS-2 of whole characters, or, in a column that allows it, the
// compressed form with whole characters wherever it is in two-byte mode; never more
// characters than the column holds.
const char* StoredTextFault(const std::uint8_t* data, std::size_t size,
                            bool column_allows_compression, std::size_t column_chars);

}  // namespace jet
