// The text reader's body, inline so that DecodeRange's calls compile into its own code: it
// follows redirects to a text and decodes the text from code page 936, walking the bytes
// straight out of the stream's content. What a reader through the stream would leave behind
// (the position, and the bytes of the last multi-byte read in ByteBuffer) is tracked in a
// Trail and applied once, at the end or on the way out of a failure. DecodeRange, which keeps
// at most 255 characters of a text, reads through ReadKeptLocationInto, whose work for a
// text does not grow with the text's length, and which decodes a text it met before at the
// same offset only once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/force_inline.h"
#include "source/cp936.h"
#include "source/source_bytes.h"
#include "source/source_reader.h"
#include "source/text_block.h"

namespace velmora::location_reader {

inline constexpr std::int64_t kRedirectOffsetSize = 3;  // bytes of the offset after a mode byte
inline constexpr std::int32_t kModeByteToRecord = 4;    // a mode byte lies 4 bytes into its record
inline constexpr std::uint8_t kTextEnd = 0;             // the byte that ends a text
inline constexpr std::uint8_t kFirstLeadByte = 0x80;    // lowest byte that opens a pair

// The stream's position and the last multi-byte read, as the reads so far left them.
struct Trail {
  std::int64_t position = 0;
  std::int64_t buffer_at = -1;  // no multi-byte read yet
  std::int64_t buffer_count = 0;

  void Apply(ReadingState& state, Stream& stream) const {
    if (buffer_at >= 0)
      source_bytes::SetBuffer(state.ByteBuffer, stream.Data() + buffer_at, buffer_count);
    if (position >= 0) stream.SetPosition(position);
  }
};

[[noreturn]] void ThrowTooManyRedirects(std::int64_t offset);
[[noreturn]] void ThrowBadField(std::int64_t p, std::int64_t size);

// A multi-byte read of n bytes at position, fewer at the end (trail.buffer_count tells how
// many). Returns the bytes.
inline const std::uint8_t* ReadUpTo(const Stream& stream, std::int64_t position, std::int64_t n,
                                    Trail& trail) {
  if (stream.Size() - position >= n && position >= 0) {  // the common, whole read
    trail.buffer_at = position;
    trail.buffer_count = n;
    trail.position = position + n;
    return stream.Data() + position;
  }
  const std::int64_t got = std::clamp<std::int64_t>(stream.Size() - position, 0, n);
  trail.buffer_at = got > 0 ? position : 0;
  trail.buffer_count = got;
  trail.position = position + got;
  return stream.Data() + trail.buffer_at;
}

// The same read, failing at the first byte it could not return.
inline const std::uint8_t* ReadExactly(const Stream& stream, std::int64_t position, std::int64_t n,
                                       Trail& trail) {
  const std::uint8_t* bytes = ReadUpTo(stream, position, n, trail);
  if (trail.buffer_count < n) Stream::ThrowPastEnd(trail.position, stream.Size());
  return bytes;
}

// The byte-by-byte decoder, for texts that are mixed, long, or near the end of the data:
// decodes the text at p into into, p being at least 12 and below size; returns the offset
// right behind the last byte consumed. Fails at the first byte that lies past the end.
std::int64_t DecodeTextBytes(const std::uint8_t* data, std::int64_t size, std::int64_t p,
                             std::u16string& into, Trail& trail);

inline constexpr std::int64_t kNotShort = -1;  // DecodeShortText's answer for other texts

// Decodes the text at p a block at a time if it is a short common one: appends it to into and
// returns the offset right behind it. Returns kNotShort, having appended nothing, otherwise.
VELMORA_FORCE_INLINE std::int64_t DecodeShortText(const std::uint8_t* data, std::int64_t size,
                                                  std::int64_t p, std::u16string& into) {
  if (size - p >= text_block::kBlockSize) {
    char16_t chars[text_block::kMaxBlockCharacters];
    text_block::Block block;
    if (text_block::DecodeBlock(data + p, chars, block)) {
      // A copy of a fixed size and a cut cost less than a copy of the exact length.
      into.append(chars, text_block::kMaxBlockCharacters);
      into.resize(into.size() - text_block::kMaxBlockCharacters + block.length);
      return p + block.consumed;
    }
  }
  return kNotShort;
}

// The same for any text, the others decoded byte by byte.
VELMORA_FORCE_INLINE std::int64_t DecodeText(const std::uint8_t* data, std::int64_t size,
                                             std::int64_t p, std::u16string& into, Trail& trail) {
  const std::int64_t end = DecodeShortText(data, size, p, into);
  return end != kNotShort ? end : DecodeTextBytes(data, size, p, into, trail);
}

// Follows the redirects from offset to the place of a text; returns it, an offset inside the
// data. A mode-2 redirect at X sets RedirectMode to 2 and RecordOffset to X - 4.
VELMORA_FORCE_INLINE std::int64_t FollowRedirects(ReadingState& state, const Stream& stream,
                                                  std::int64_t offset, Trail& trail) {
  const std::uint8_t* data = stream.Data();
  const std::int64_t size = stream.Size();

  std::int64_t p = offset;
  for (int redirects = 0;; ++redirects) {
    if (p >= size || p < 0) {
      trail.position = p;
      ThrowBadField(p, size);
    }
    const std::uint8_t mode = data[p];
    if (mode != kModeCountryAndLocal && mode != kModeCountryOnly) return p;
    if (redirects == kMaxRedirects) {
      trail.position = p + 1;
      ThrowTooManyRedirects(offset);
    }
    const std::int64_t at = p + 1;
    if (mode == kModeCountryOnly) {
      state.RedirectMode = kModeCountryOnly;
      state.RecordOffset = static_cast<std::int32_t>(p) - kModeByteToRecord;
    }
    if (size - at >= kRedirectOffsetSize) {
      // The whole offset is there: what the read leaves behind is only that of the last one.
      trail.buffer_at = at;
      trail.buffer_count = kRedirectOffsetSize;
      p = source_bytes::Compose3After(data + p);
    } else {
      ReadExactly(stream, at, kRedirectOffsetSize, trail);  // fails: fewer bytes remain
    }
  }
}

// Reads the whole location text at offset into into.
VELMORA_FORCE_INLINE void ReadLocationInto(ReadingState& state, const Stream& stream,
                                           std::int64_t offset, std::u16string& into,
                                           Trail& trail) {
  const std::int64_t p = FollowRedirects(state, stream, offset, trail);
  into.clear();
  if (p < kFirstTextOffset) {
    trail.position = p + 1;
    return;
  }
  trail.position = DecodeText(stream.Data(), stream.Size(), p, into, trail);
}

// The decoder of the texts that a block does not take, for DecodeRange: keeps of the text at p
// (p at least 12 and below size) only what the trimming and the cut leave, without leading or
// trailing spaces and at most kMaxTextLength characters, and finds its end without decoding
// the rest. The texts it decodes are kept in memory.texts; the ends of long ones are learned
// in memory.ends. Returns the offset right behind the text; fails as DecodeTextBytes does.
std::int64_t DecodeKeptText(TextMemory& memory, const std::uint8_t* data, std::int64_t size,
                            std::int64_t p, std::u16string& into, Trail& trail);

// Reads the location text at offset into into for DecodeRange: the whole text when it is
// short, only what DecodeRange keeps of it otherwise (which trimming leaves alike). Leaves the
// same state behind as ReadLocationInto.
VELMORA_FORCE_INLINE void ReadKeptLocationInto(ReadingState& state, const Stream& stream,
                                               std::int64_t offset, std::u16string& into,
                                               Trail& trail) {
  const std::uint8_t* data = stream.Data();
  const std::int64_t size = stream.Size();
  const std::int64_t p = FollowRedirects(state, stream, offset, trail);
  into.clear();
  if (p < kFirstTextOffset) {
    trail.position = p + 1;
    return;
  }
  const std::int64_t end = DecodeShortText(data, size, p, into);
  if (end != kNotShort) {
    trail.position = end;
    return;
  }
  trail.position = DecodeKeptText(state.Memory, data, size, p, into, trail);
}

}  // namespace velmora::location_reader
