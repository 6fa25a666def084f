// ReadLocationString: follows redirects to a text and decodes it from code page 936. The
// bytes are walked straight out of the stream's content, and the stream's position is set
// once at the end to where a byte-by-byte reader would have left it.
#include <string>

#include "source/cp936.h"
#include "source/source_bytes.h"
#include "source/source_reader.h"

namespace velmora {

namespace {

using source_bytes::Compose3;

constexpr std::int64_t kRedirectOffsetSize = 3;  // bytes of the offset after a mode byte
constexpr std::int32_t kModeByteToRecord = 4;    // a mode byte lies 4 bytes into its record
constexpr std::uint8_t kTextEnd = 0;             // the byte that ends a text
constexpr std::uint8_t kFirstLeadByte = 0x80;    // lowest byte that opens a pair
constexpr std::size_t kChunk = 128;              // characters decoded before each append

[[noreturn]] void ThrowTooManyRedirects(std::int32_t offset) {
  throw ReadFailure("location field at offset " + std::to_string(offset) +
                    " does not reach a text within " + std::to_string(kMaxRedirects) +
                    " redirects");
}

}  // namespace

void ReadLocationString(ReadingState& state, std::int32_t offset, std::u16string& into) {
  Stream& stream = source_bytes::OpenStream(state);
  const std::uint8_t* data = stream.Data();
  const std::int64_t size = stream.Size();

  std::int64_t p = offset;
  for (int redirects = 0;; ++redirects) {
    stream.SetPosition(p);
    if (p >= size) Stream::ThrowPastEnd(p, size);
    const std::uint8_t mode = data[p];
    if (mode != kModeCountryAndLocal && mode != kModeCountryOnly) break;
    if (redirects == kMaxRedirects) ThrowTooManyRedirects(offset);
    const std::int64_t at = p + 1;
    const std::int64_t got = std::min(size - at, kRedirectOffsetSize);
    state.ByteBuffer.assign(data + at, data + at + got);
    if (mode == kModeCountryOnly) {
      state.RedirectMode = kModeCountryOnly;
      state.RecordOffset = static_cast<std::int32_t>(p) - kModeByteToRecord;
    }
    if (got < kRedirectOffsetSize) {
      stream.SetPosition(at + got);
      Stream::ThrowPastEnd(at + got, size);
    }
    p = Compose3(data + at);
  }

  into.clear();
  if (p < kFirstTextOffset) {
    stream.SetPosition(p + 1);
    return;
  }

  char16_t chunk[kChunk];
  std::size_t filled = 0;
  std::int64_t at = p;
  for (;;) {
    if (at >= size) {
      stream.SetPosition(at);
      Stream::ThrowPastEnd(at, size);
    }
    const std::uint8_t c = data[at++];
    if (c == kTextEnd) break;
    char16_t character;
    if (c < kFirstLeadByte) {
      character = c;
    } else {
      if (at >= size) break;  // a lead byte with no trail: dropped, the text ends
      character = DecodeCp936Pair(c, data[at++]);
    }
    chunk[filled++] = character;
    if (filled == kChunk) {
      into.append(chunk, filled);
      filled = 0;
    }
  }
  into.append(chunk, filled);
  stream.SetPosition(at);
}

std::u16string ReadLocationString(ReadingState& state, std::int32_t offset) {
  std::u16string text;
  ReadLocationString(state, offset, text);
  return text;
}

}  // namespace velmora
