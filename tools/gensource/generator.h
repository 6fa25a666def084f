// A large, realistic source database, made deterministically from a seed: ranges over the
// whole address space, thousands of shared country and area texts in code page 936, records
// of every mode sharing their texts through redirects, empty locals, and a version record in
// the top range 255.255.255.0. Sources too large for a record per range share records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::gensource {

struct Options {
  std::int64_t ranges = 600000;  // at least 2: the first starts at 0, the last is the top range
  std::uint64_t seed = 1;
};

// Receives the file's bytes in pieces, in order.
using Sink = std::function<void(std::string_view piece)>;

// Writes the source through sink. Up to about a million ranges each range has a record of its
// own; beyond, as far as the index may reach (some 290 million ranges), the records fill the
// 16 MiB that 3-byte offsets reach and the other ranges share them. Throws
// std::invalid_argument for fewer than 2 ranges or more than that.
void WriteSource(const Options& options, const Sink& sink);
// The same, all in one string.
std::string GenerateSource(const Options& options);

}  // namespace velmora::gensource
