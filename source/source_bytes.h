// Helpers shared by the range decoder and the text reader: the open source stream of a
// reading state, ByteBuffer's replacement, and the little-endian compositions.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "source/read_failure.h"
#include "source/reading_state.h"
#include "source/stream.h"

namespace velmora::source_bytes {

inline Stream& OpenStream(ReadingState& state) {
  if (!state.SourceStream || !state.SourceStream->IsOpen())
    throw ReadFailure("the source is not open");
  return *state.SourceStream;
}

// The length of the read that ends nearly every range: a redirect's 3-byte offset.
inline constexpr std::int64_t kCommonReadSize = 3;

// Replaces buffer with n bytes from bytes. Byte by byte: the reads are a few bytes long,
// where a call to memmove costs more than the copy; the common length has a loop of its own.
inline void SetBuffer(std::vector<std::uint8_t>& buffer, const std::uint8_t* bytes,
                      std::int64_t n) {
  buffer.resize(static_cast<std::size_t>(n));
  std::uint8_t* out = buffer.data();
  if (n == kCommonReadSize) {
    for (std::int64_t i = 0; i < kCommonReadSize; ++i) out[i] = bytes[i];
    return;
  }
  for (std::int64_t i = 0; i < n; ++i) out[i] = bytes[i];
}

inline constexpr int kByteBits = 8;  // a 3-byte number is the word at the byte before it, shifted

// The 3-byte number in the three bytes after the byte at b (the offset behind a mode byte, the
// record offset behind an entry's last address byte), from one 4-byte load at b where the byte
// order allows: the four bytes from b on are all the field's own, so the load never reaches
// past the end of the data.
inline std::int32_t Compose3After(const std::uint8_t* b) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t word;
    std::memcpy(&word, b, sizeof word);
    return static_cast<std::int32_t>(word >> kByteBits);
  } else {
    return static_cast<std::int32_t>(b[1] | (b[2] << 8) | (b[3] << 16));
  }
}

inline std::int64_t Compose4(const std::uint8_t* b) {
  return static_cast<std::int64_t>(
      static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

}  // namespace velmora::source_bytes
