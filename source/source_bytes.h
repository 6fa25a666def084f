// Helpers shared by the range decoder and the text reader: the open source stream of a
// reading state, multi-byte reads into ByteBuffer, and the little-endian compositions.
#pragma once

#include <algorithm>
#include <cstdint>

#include "source/read_failure.h"
#include "source/reading_state.h"
#include "source/stream.h"

namespace velmora::source_bytes {

inline Stream& OpenStream(ReadingState& state) {
  if (!state.SourceStream || !state.SourceStream->IsOpen())
    throw ReadFailure("the source is not open");
  return *state.SourceStream;
}

// Reads n bytes at position into ByteBuffer as a stream Read would (fewer at the end) and
// leaves the stream behind them; fails at the first byte the read could not return.
// Returns the bytes, valid while the stream holds its content.
inline const std::uint8_t* ReadExactly(Stream& stream, std::int64_t position, std::int64_t n,
                                       std::vector<std::uint8_t>& buffer) {
  const std::int64_t size = stream.Size();
  const std::int64_t got = std::clamp<std::int64_t>(size - position, 0, n);
  const std::uint8_t* bytes = stream.Data() + (got > 0 ? position : 0);
  buffer.assign(bytes, bytes + got);
  stream.SetPosition(position + got);
  if (got < n) Stream::ThrowPastEnd(position + got, size);
  return bytes;
}

inline std::int32_t Compose3(const std::uint8_t* b) {
  return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16));
}

inline std::int64_t Compose4(const std::uint8_t* b) {
  return static_cast<std::int64_t>(
      static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
      (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

}  // namespace velmora::source_bytes
