// Lookups in a source database (.dat): the index entries searched by their starts, and only
// the entry found decoded, as the conversion decodes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/reading_state.h"
#include "tools/row_output/row_output.h"

namespace velmora {

class SourceLookup {
 public:
  // Whether the file's first bytes (all of it, if shorter) can be a source's header: an index
  // of one or more whole 7-byte entries after the header, within the file.
  static bool LooksLikeSource(const std::string& head, std::uint64_t file_size);

  // Loads the source at path and reads the starts of its index. Throws std::runtime_error
  // (ReadFailure included) with the cause if it cannot be read, has no ranges, or became
  // shorter (or unreadable) while its starts were read.
  explicit SourceLookup(const std::string& path);
  // The same for a source that OpenSource has opened into the state, which the lookup takes.
  explicit SourceLookup(ReadingState&& opened);

  // Writes the row of the range that holds address: the range with the greatest start at or
  // below it (of equal starts the last in the source's order), ended by the start of the
  // entry after it. Returns false, writing nothing, when every start is above address.
  // Throws std::runtime_error naming the entry when its record cannot be decoded.
  bool Write(std::int64_t address, RowOutput& out);

 private:
  ReadingState state_;
  std::int64_t first_entry_ = 0;
  std::vector<std::uint32_t> starts_;  // in the source's order
  // The entries by start, of equal starts in the source's order; empty when the starts
  // already rise in the source's order.
  std::vector<std::uint32_t> by_start_;
};

}  // namespace velmora
