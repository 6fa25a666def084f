// Small source databases for the run's tests, made with the shared source builder: one record
// of two plain texts per range, then the index, with the header's offsets free to disagree
// with the index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

struct FixtureRange {
  std::uint32_t start;
  std::u16string country;
  std::u16string local;
};

struct SourceFixture {
  std::vector<FixtureRange> ranges;
  // Header overrides; by default the header points at the first and last entries.
  std::int64_t first_index_offset = -1;
  std::int64_t last_index_offset = -1;
  // Entry whose record offset points past the end of the file, or -1.
  std::int64_t broken_entry = -1;

  // The offsets of entry i in Build's result.
  std::uint32_t EntryOffset(std::size_t i) const;
  std::string Build() const;
};

}  // namespace velmora::testing
