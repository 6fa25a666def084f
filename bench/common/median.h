// The figure the benchmarks report of repeated runs: the median, robust to a slow outlier.
#pragma once

#include <algorithm>
#include <vector>

namespace velmora::bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace velmora::bench
