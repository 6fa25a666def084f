// DecodeRange's decoder of the texts that are not short: it keeps what the trimming and the
// 255-character cut leave of a text, and nothing more is decoded. Trimming removes the spaces
// at both ends, cuts, and removes the spaces at the end again; since the cut comes after the
// leading spaces, what is left is the first 255 characters behind them, without the spaces at
// their end, whatever follows. Only the leading spaces and the end of the text still need a
// walk, which TextEnds shares between all the places in one text.
#include "source/location_reader.h"

namespace velmora::location_reader {

namespace {

constexpr char16_t kSpaceCharacter = u' ';
constexpr std::int64_t kPairSize = 2;

}  // namespace

std::int64_t DecodeKeptText(TextMemory& memory, const std::uint8_t* data, std::int64_t size,
                            std::int64_t p, std::u16string& into, Trail& trail) {
  TextCache::Slot& slot = memory.texts.SlotFor(p);
  if (slot.offset == p) {
    into.assign(slot.text);
    return slot.end;
  }

  // No pair of the code page gives a space, so the leading spaces are bytes 0x20. Whether
  // there are any is seen by the walk itself, which reads each byte once.
  const std::int64_t first = memory.ends.SpacesEnd(data, size, p, memory.bytes_walked);
  into.clear();
  std::int64_t x = first;
  std::int64_t end = TextEnds::kRunsPastEnd;
  bool ended = false;
  while (into.size() < kMaxTextLength && x < size) {
    const std::uint8_t c = data[x];
    if (c == kTextEnd) {
      end = x + 1;
      ended = true;
      break;
    }
    if (c < kFirstLeadByte) {
      into.push_back(c);
      ++x;
    } else if (x + 1 == size) {
      end = size;  // a lead byte with no trail is dropped and the text ends
      ended = true;
      break;
    } else {
      into.push_back(DecodeCp936Pair(c, data[x + 1]));
      x += kPairSize;
    }
  }
  memory.bytes_walked += x - first;
  // The end of a text longer than what is kept; at the end of the data there is none.
  if (!ended && x < size) end = memory.ends.EndFrom(data, size, x, memory.bytes_walked);
  if (end == TextEnds::kRunsPastEnd) {
    trail.position = size;
    Stream::ThrowPastEnd(size, size);
  }

  std::size_t length = into.size();
  while (length > 0 && into[length - 1] == kSpaceCharacter) --length;
  into.resize(length);
  slot.offset = p;
  slot.end = end;
  slot.text.assign(into);
  return end;
}

}  // namespace velmora::location_reader
