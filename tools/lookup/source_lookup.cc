/*
 * Answers an address query by binary search over index starts held in memory, decoding at most one
 * record per query. Construction checks the file size, opens the source, bounds the index and
 * copies its starts. Write then picks an entry, takes its end from the entry that follows it in
 * the index, and decodes its record through the reading state. The country and local texts found
 * in that state after decoding go straight into the row.
 */
#include "tools/lookup/source_lookup.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "platform/files.h"
#include "source/address_value.h"
#include "source/read_failure.h"
#include "source/source_reader.h"
#include "target/range_table.h"

namespace velmora {
namespace {

// The lowest byte comes first: 01 02 03 04 gives 0x04030201. Each byte is widened to unsigned
// before its shift, so a top byte of 0x80 or more never reaches a sign bit.
std::uint32_t Compose4(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

ReadingState Opened(const std::string& path) {
  // What cannot hold a header fails here with the cause a reader of it needs.
  if (const std::uint64_t size = platform::FactsOfFile(path).size;
      size < static_cast<std::uint64_t>(kHeaderSize)) {
    throw std::runtime_error("the source is cut short: its " + std::to_string(size) +
                             " bytes are fewer than its " + std::to_string(kHeaderSize) +
                             "-byte header");
  }
  ReadingState opened;
  OpenSource(opened, path);
  return opened;
}

}  // namespace

SourceLookup::SourceLookup(const std::string& path) : SourceLookup(Opened(path)) {}

SourceLookup::SourceLookup(ReadingState&& opened) : state_(std::move(opened)) {
  const std::int64_t first = state_.FirstIndexOffset.Whole();
  const std::int64_t last = state_.LastIndexOffset.Whole();
  // Taken from state_, because opened has already been moved from.
  const Stream& stream = *state_.SourceStream;
  // The entries a conversion reads: its cursor starts at the first offset and steps on while
  // it is at most the last.
  if (first > last) {
    throw std::runtime_error("the source has no ranges: its first index offset " +
                             std::to_string(first) + " lies beyond the last, " +
                             std::to_string(last));
  }
  // The division drops a remainder, so a last offset between two steps adds no entry: with 7-byte
  // entries, offsets 100 to 121 give 4 entries, and 100 to 120 give 3.
  const std::size_t count = static_cast<std::size_t>((last - first) / kIndexEntrySize) + 1;
  const std::int64_t index_end = first + static_cast<std::int64_t>(count) * kIndexEntrySize;
  // index_end is exclusive, so an index that finishes exactly at the end of the file passes. This
  // must precede the loop below, which reads through a plain pointer.
  if (index_end > stream.Size()) {
    throw std::runtime_error("the source is cut short: its index of " + std::to_string(count) +
                             " entries runs from offset " + std::to_string(first) + " to " +
                             std::to_string(index_end) + ", past its end at " +
                             std::to_string(stream.Size()) + " bytes");
  }
  first_entry_ = first;
  starts_.resize(count);
  const std::uint8_t* index = stream.Data() + first;
  for (std::size_t i = 0; i < count; ++i) starts_[i] = Compose4(index + i * kIndexEntrySize);
  // Pages lost from a file that shrank read as zeros: such starts are not the file's.
  stream.RequireIntact();
  if (!std::is_sorted(starts_.begin(), starts_.end())) {
    by_start_.resize(count);
    std::iota(by_start_.begin(), by_start_.end(), 0u);
    // Sorts positions, not starts: starts 30, 10, 20 give by_start_ 1, 2, 0.
    std::stable_sort(by_start_.begin(), by_start_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return starts_[a] < starts_[b]; });
  }
}

LookupAnswer SourceLookup::Write(std::int64_t address, RowOutput& out) {
  std::size_t entry = 0;
  if (by_start_.empty()) {
    // Finds the first start above address, then steps back one: for starts 10, 20, 20, 30 and
    // address 25 that is entry 2, the later of the equal pair.
    const auto above = std::upper_bound(starts_.begin(), starts_.end(), address);
    if (above == starts_.begin()) return {LookupAnswer::Kind::kNoneAtOrBelow};
    entry = static_cast<std::size_t>(above - starts_.begin()) - 1;
  } else {
    const auto above =
        std::upper_bound(by_start_.begin(), by_start_.end(), address,
                         [&](std::int64_t a, std::uint32_t e) { return a < starts_[e]; });
    if (above == by_start_.begin()) return {LookupAnswer::Kind::kNoneAtOrBelow};
    // The value stored is a position in the source's order, which both the end and the record
    // offset below depend on.
    entry = *(above - 1);
  }
  const bool last = entry + 1 == starts_.size();
  // The neighbour is the next entry in the index, not the next greater start. With starts 30, 10,
  // 20, address 35 finds entry 0, whose end derives from 10.
  const range_table::RowEnd end =
      last ? range_table::kLastRowEnd
           : range_table::EndBefore(AddressValue::FromWhole(starts_[entry + 1]));
  if (end.number.Whole() < address) {
    return {LookupAnswer::Kind::kEndsBelow, starts_[entry], end.number.Whole()};
  }
  const std::int64_t offset = first_entry_ + static_cast<std::int64_t>(entry) * kIndexEntrySize;
  try {
    // Decoding comes before any output, so a record that fails leaves no part of a row in out.
    DecodeRange(state_, AddressValue::FromWhole(offset));
  } catch (const ReadFailure& failure) {
    throw std::runtime_error("index entry at offset " + std::to_string(offset) + ": " +
                             failure.what());
  }
  out.Range(starts_[entry], end, state_.CountryText, state_.LocalText);
  return {LookupAnswer::Kind::kRow};
}

}  // namespace velmora
