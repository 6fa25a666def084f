/*
 * Lays out a small source database in memory: one record per range, then a 7-byte index entry for
 * each that points back at its record. EntryOffset and Build both start from Lay, so an offset a
 * test computes fits the bytes Build returns as long as ranges stays the same in between.
 */
#include "tests/convert/source_fixture.h"

#include "tests/support/source_builder.h"

namespace velmora::testing {

namespace {

constexpr std::uint32_t kIndexEntrySize = 7;  // 4-byte start + 3-byte record offset
// Added to the file's length to make a record offset that lies past its end.
constexpr std::uint32_t kPastTheEnd = 100;

struct Laid {
  test::SourceBuilder builder;
  std::vector<std::uint32_t> records;
};

Laid Lay(const std::vector<FixtureRange>& ranges) {
  Laid laid;
  for (const FixtureRange& range : ranges) {
    laid.records.push_back(
        laid.builder.Record(test::Text(range.country) + test::Text(range.local)));
  }
  return laid;
}

}  // namespace

std::uint32_t SourceFixture::EntryOffset(std::size_t i) const {
  return Lay(ranges).builder.IndexOffset() + static_cast<std::uint32_t>(i) * kIndexEntrySize;
}

std::string SourceFixture::Build() const {
  Laid laid = Lay(ranges);
  // The index starts where the last record ends.
  const std::uint32_t data_end = laid.builder.IndexOffset();
  const auto index_length = static_cast<std::uint32_t>(ranges.size()) * kIndexEntrySize;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const bool broken = static_cast<std::int64_t>(i) == broken_entry;
    laid.builder.Entry(ranges[i].start,
                       broken ? data_end + index_length + kPastTheEnd : laid.records[i]);
  }
  // SetHeader takes both offsets, so overriding one means working out the other's default. With
  // two ranges the default last is data_end + 14 - 7, the second entry.
  if (first_index_offset >= 0 || last_index_offset >= 0) {
    const std::uint32_t first =
        first_index_offset >= 0 ? static_cast<std::uint32_t>(first_index_offset) : data_end;
    const std::uint32_t last = last_index_offset >= 0
                                   ? static_cast<std::uint32_t>(last_index_offset)
                                   : data_end + index_length - kIndexEntrySize;
    laid.builder.SetHeader(first, last);
  }
  return laid.builder.Build();
}

}  // namespace velmora::testing
