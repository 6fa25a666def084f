// Lookups in a source database (.dat): the index entries a conversion reads searched by their
// starts, and only the entry found decoded, as the conversion decodes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/reading_state.h"
#include "tools/lookup/lookup_answer.h"
#include "tools/row_output/row_output.h"

namespace velmora {

class SourceLookup {
 public:
  // Loads the source at path and reads the starts of the index entries a conversion reads:
  // from the first index offset in steps of 7 up to the last, wherever they lie. Throws
  // std::runtime_error (ReadFailure included) with the cause if it cannot be read, is cut
  // short (shorter than its header, or its index runs past its end), has no ranges, or became
  // shorter (or unreadable) while its starts were read.
  explicit SourceLookup(const std::string& path);
  // The same for a source that OpenSource has opened into the state, which the lookup takes.
  explicit SourceLookup(ReadingState&& opened);

  // Writes the row of the range that holds address: the range with the greatest start at or
  // below it (of equal starts the last in the source's order), ended by the start of the
  // entry after it as a conversion ends it. Writes nothing and says why when that range does
  // not hold it, or every start is above it. Throws std::runtime_error naming the entry when
  // its record cannot be decoded.
  LookupAnswer Write(std::int64_t address, RowOutput& out);

 private:
  ReadingState state_;
  std::int64_t first_entry_ = 0;
  std::vector<std::uint32_t> starts_;  // in the source's order
  // The entries by start, of equal starts in the source's order; empty when the starts
  // already rise in the source's order.
  std::vector<std::uint32_t> by_start_;
};

}  // namespace velmora
