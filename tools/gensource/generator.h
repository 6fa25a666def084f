// A large, realistic source database, made deterministically from a seed: ranges over the
// whole address space, thousands of shared country and area texts in code page 936, records
// of every mode sharing their texts through redirects, empty locals, and a version record in
// the top range 255.255.255.0.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::gensource {

struct Options {
  std::int64_t ranges = 600000;  // at least 2: the first starts at 0, the last is the top range
  std::uint64_t seed = 1;
};

// The file's bytes. Throws std::invalid_argument for fewer than 2 ranges, or for so many that
// the records would not fit the 16 MiB that 3-byte offsets reach.
std::string GenerateSource(const Options& options);

}  // namespace velmora::gensource
