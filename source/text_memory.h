// What the reader remembers of the texts of the content it reads: the texts it decoded, and
// where long texts end. Kept only as long as that content: it is forgotten as soon as the
// stream holds other bytes.
#pragma once

#include <cstdint>

#include "source/stream.h"
#include "source/text_cache.h"
#include "source/text_ends.h"

namespace velmora {

struct TextMemory {
  std::uint64_t content = 0;  // the stream content it was learned from
  TextCache texts;
  TextEnds ends;
  // The bytes walked one at a time to decode texts and find their ends, for tests that check
  // that the work stays in proportion to the data.
  std::int64_t bytes_walked = 0;
  // Below this offset the pages of the content stay in memory; the index entries above it that
  // the reader has passed it lets go (see DecodeRange).
  std::int64_t kept_below = kRecordsReach;

  // What the records' 3-byte offsets reach: above it lie only index entries.
  static constexpr std::int64_t kRecordsReach = std::int64_t{1} << 24;

  // Forgets everything if the stream's content is not the one it was learned from.
  void Follow(const Stream& stream) {
    if (content == stream.ContentId()) return;
    content = stream.ContentId();
    texts.Clear();
    ends.Clear();
    bytes_walked = 0;
    kept_below = kRecordsReach;
  }
};

}  // namespace velmora
