// ReadLocationString, the entry points of the text reader; its body is in location_reader.h.
#include <string>

#include "source/location_reader.h"

namespace velmora {

namespace location_reader {

void ThrowTooManyRedirects(std::int64_t offset) {
  throw ReadFailure("location field at offset " + std::to_string(offset) +
                    " does not reach a text within " + std::to_string(kMaxRedirects) +
                    " redirects");
}

}  // namespace location_reader

void ReadLocationString(ReadingState& state, std::int32_t offset, std::u16string& into) {
  Stream& stream = source_bytes::OpenStream(state);
  location_reader::Trail trail;
  try {
    location_reader::ReadLocationInto(state, stream, offset, into, trail);
  } catch (const ReadFailure&) {
    trail.Apply(state, stream);
    throw;
  }
  trail.Apply(state, stream);
}

std::u16string ReadLocationString(ReadingState& state, std::int32_t offset) {
  std::u16string text;
  ReadLocationString(state, offset, text);
  return text;
}

}  // namespace velmora
