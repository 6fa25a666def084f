/*
 * Finds where a text or a run of spaces ends by walking the data block by block and leaving the
 * answer behind for later walks. On entering a block, EndFrom and SpacesEnd ask Find for a
 * recorded end and stop if there is one; otherwise they note the entry in crossed_ and walk on.
 * Once the end is known, At stores it for the noted entries. The records hold for one set of
 * bytes, so Clear must come before a call with other data.
 */
#include "source/text_ends.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::uint8_t kTextEnd = 0;           // the byte that ends a text
constexpr std::uint8_t kFirstLeadByte = 0x80;  // lowest byte that opens a pair
constexpr std::uint8_t kSpace = 0x20;
constexpr std::int64_t kPairSize = 2;

}  // namespace

// Null when the block's page was never made, so that asking allocates nothing.
const TextEnds::Block* TextEnds::Find(std::int64_t block) const {
  const auto page = static_cast<std::size_t>(block / kBlocksPerPage);
  if (page >= pages_.size() || !pages_[page]) return nullptr;
  return &pages_[page][static_cast<std::size_t>(block % kBlocksPerPage)];
}

TextEnds::Block& TextEnds::At(std::int64_t block) {
  const auto page = static_cast<std::size_t>(block / kBlocksPerPage);
  if (page >= pages_.size()) pages_.resize(page + 1);
  if (!pages_[page]) pages_[page] = std::make_unique<Block[]>(kBlocksPerPage);
  return pages_[page][static_cast<std::size_t>(block % kBlocksPerPage)];
}

// Swapping with empty vectors frees the memory, which clear() would keep as capacity.
void TextEnds::Clear() {
  std::vector<std::unique_ptr<Block[]>>().swap(pages_);
  std::vector<std::int64_t>().swap(crossed_);
}

std::int64_t TextEnds::EndFrom(const std::uint8_t* data, std::int64_t size, std::int64_t x,
                               std::int64_t& walked) {
  crossed_.clear();
  std::int64_t end = kUnknown;
  while (end == kUnknown) {
    const std::int64_t block = x / kBlockSize;
    const std::int64_t way_in = x - block * kBlockSize;
    // Only entries at byte 0 or 1 have a record. A pair opening at 511 leads to 513, byte 1 of
    // block 1.
    if (way_in < kPairSize) {
      const Block* known = Find(block);
      if (known != nullptr && known->end[way_in] != kUnknown) {
        end = known->end[way_in];
        break;
      }
      crossed_.push_back(x);
    }
    // The characters up to the block's end; the last may be a pair that straddles it.
    const std::int64_t stop = std::min(size, (block + 1) * kBlockSize);
    const std::int64_t from = x;
    while (x < stop) {
      const std::uint8_t c = data[x];
      if (c == kTextEnd) {
        end = x + 1;
        break;
      }
      if (c < kFirstLeadByte) {
        ++x;
      } else if (x + 1 == size) {
        end = size;  // a lead byte with no trail is dropped
        break;
      } else {
        // The second byte is skipped unread: a zero there does not end the text.
        x += kPairSize;
      }
    }
    walked += x - from;
    if (end == kUnknown && x >= size) end = kRunsPastEnd;
  }
  for (const std::int64_t way : crossed_) {
    const std::int64_t block = way / kBlockSize;
    At(block).end[way - block * kBlockSize] = end;
  }
  return end;
}

std::int64_t TextEnds::SpacesEnd(const std::uint8_t* data, std::int64_t size, std::int64_t x,
                                 std::int64_t& walked) {
  crossed_.clear();
  std::int64_t end = kUnknown;
  while (end == kUnknown) {
    const std::int64_t block = x / kBlockSize;
    if (x == block * kBlockSize) {
      const Block* known = Find(block);
      if (known != nullptr && known->spaces_end != kUnknown) {
        // Records hold the offset plus one: a run ending at 700 is kept as 701.
        end = known->spaces_end - 1;
        break;
      }
      crossed_.push_back(block);
    }
    const std::int64_t stop = std::min(size, (block + 1) * kBlockSize);
    const std::int64_t from = x;
    while (x < stop && data[x] == kSpace) ++x;
    walked += x - from;
    if (x < stop || x >= size) end = x;
  }
  for (const std::int64_t block : crossed_) At(block).spaces_end = end + 1;
  return end;
}

}  // namespace velmora
