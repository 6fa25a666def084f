// The source database: header, index of 7-byte entries, records, and the decoding of one
// index entry into its start address and its two texts. Every failure throws ReadFailure
// with its cause and offset; nothing in the file is validated beyond what reading needs.
//
// Layout (integers little-endian, offsets from the start of the file):
//   header   offset 0: 4-byte offset of the first index entry; offset 4: of the last
//   entry    4-byte start address, 3-byte record offset R
//   record   R: 4-byte end address (unused); R + 4: mode byte 1 or 2 and a 3-byte offset, or
//            the country text itself; after mode 2 the local field lies at R + 8
//   field    a redirect (byte 1 or 2, 3-byte offset) or a zero-ended code page 936 text
#pragma once

#include <cstdint>
#include <string>

#include "source/address_value.h"
#include "source/reading_state.h"

namespace velmora {

inline constexpr std::int64_t kHeaderSize = 8;      // two 4-byte index offsets
inline constexpr std::int64_t kIndexEntrySize = 7;  // 4-byte start address + 3-byte record offset
inline constexpr std::int64_t kRecordHeadSize = 5;  // 4-byte end address + mode byte
inline constexpr std::uint8_t kModeCountryAndLocal = 1;  // redirect to country and local fields
inline constexpr std::uint8_t kModeCountryOnly = 2;      // redirect to the country text only
// Below this offset a field that is not a redirect reads as the empty text.
inline constexpr std::int32_t kFirstTextOffset = 12;
// A location field reached through more redirects than this fails: no real chain needs more
// than two, and a cycle must not hang the run.
inline constexpr int kMaxRedirects = 64;
// Texts are cut to this many characters (UTF-16 units; code page 936 gives only BMP ones).
inline constexpr std::size_t kMaxTextLength = 255;
// The start addresses of the top range, whose mode-1 record is read again at fixed distances.
inline constexpr std::int64_t kTopRangeAbove = 4294967039;  // 255.255.254.255
inline constexpr std::int64_t kTopRangeBelow = 4294967296;  // one past 255.255.255.255
inline constexpr std::int32_t kTopRangeLocalAt = 21;        // from RecordOffset
inline constexpr std::int32_t kTopRangeCountryAt = 12;      // from RecordOffset

// Opens state.SourceStream (made here with mode and type set if there is none; it must be
// closed), loads the file at path, and reads the header into FirstIndexOffset and
// LastIndexOffset. Fails on an unreadable file or one shorter than the header.
void OpenSource(ReadingState& state, const std::string& path);
// The same over bytes in memory, for tests and the fuzzer.
void OpenSourceFromBytes(ReadingState& state, const std::string& bytes);

// (Last - First) / 7 in double precision, rounded to nearest, plus 1. Negative when the last
// offset lies below the first by more than 3 entries; the run does not loop on it.
std::int32_t RangeCount(const ReadingState& state);

// Decodes the index entry at entry_offset into StartAddress, RecordOffset, RedirectMode,
// CountryText and LocalText, the texts trimmed of U+0020 at both ends and cut to 255
// characters (U+3000 is kept). Fails on an offset above 2147483647, and on an entry, record
// or text that runs past the end of the data.
void DecodeRange(ReadingState& state, AddressValue entry_offset);

// Reads one location text at offset, following redirects (at most kMaxRedirects); a mode-2
// redirect at X sets RedirectMode to 2 and RecordOffset to X - 4. Leaves the stream right
// behind the last byte consumed. Pairs the code page does not define give U+FFFD.
std::u16string ReadLocationString(ReadingState& state, std::int32_t offset);

}  // namespace velmora
