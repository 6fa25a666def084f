// The source database: header, index of 7-byte entries, records, and the decoding of one
// index entry into its start address and its two texts. Every failure throws ReadFailure.
#pragma once

#include <cstdint>
#include <string>

#include "source/address_value.h"
#include "source/reading_state.h"

namespace velmora {

// Opens state.SourceStream (made, mode and type set, closed), loads the file, reads the header.
void OpenSource(ReadingState& state, const std::string& path);

// (Last - First) / 7 in double precision, rounded to nearest, plus 1.
std::int32_t RangeCount(const ReadingState& state);

// Decodes the index entry at entry_offset into StartAddress, RecordOffset, RedirectMode,
// CountryText and LocalText, the texts trimmed and cut to 255 characters.
void DecodeRange(ReadingState& state, AddressValue entry_offset);

// Reads one location text at offset, following redirects; see location_text.cc.
std::u16string ReadLocationString(ReadingState& state, std::int32_t offset);

}  // namespace velmora
