// ReadLocationString, the text reader's entry point; its body is in location_reader.h.
#include <string>

#include "source/location_reader.h"

namespace velmora {

namespace location_reader {

void ThrowTooManyRedirects(std::int64_t offset) {
  throw ReadFailure("location field at offset " + std::to_string(offset) +
                    " does not reach a text within " + std::to_string(kMaxRedirects) +
                    " redirects");
}

void ThrowBadField(std::int64_t p, std::int64_t size) {
  if (p < 0) throw ReadFailure("stream position " + std::to_string(p) + " is negative");
  Stream::ThrowPastEnd(p, size);
}

std::int64_t DecodeTextBytes(const std::uint8_t* data, std::int64_t size, std::int64_t p,
                             std::u16string& into, Trail& trail) {
  const std::uint8_t* next = data + p;
  const std::uint8_t* const end = data + size;
  // While two bytes remain, a lead byte has its trail. Characters are pushed one by one:
  // the text keeps its capacity from range to range, and a copy call costs more than the
  // few characters of a location.
  while (end - next >= 2) {
    const std::uint8_t c = *next++;
    if (c < kFirstLeadByte) {
      if (c == kTextEnd) return next - data;
      into.push_back(c);
    } else {
      into.push_back(DecodeCp936Pair(c, *next++));
    }
  }
  // The last byte of the data, if the text has got that far.
  if (next != end) {
    const std::uint8_t c = *next++;
    // A lead byte with no trail is dropped and the text ends.
    if (c == kTextEnd || c >= kFirstLeadByte) return size;
    into.push_back(c);
  }
  trail.position = size;
  Stream::ThrowPastEnd(size, size);
}

}  // namespace location_reader

std::u16string ReadLocationString(ReadingState& state, std::int32_t offset) {
  Stream& stream = source_bytes::OpenStream(state);
  std::u16string text;
  location_reader::Trail trail;
  try {
    location_reader::ReadLocationInto(state, stream, offset, text, trail);
  } catch (const ReadFailure&) {
    trail.Apply(state, stream);
    stream.RequireIntact();  // a failure on bytes that stood in for lost ones is that loss
    throw;
  }
  trail.Apply(state, stream);
  stream.RequireIntact();
  return text;
}

}  // namespace velmora
