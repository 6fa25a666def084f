// The figures the benchmarks report of repeated runs: the median, robust to a slow outlier,
// with the least and the most beside it.
#pragma once

#include <algorithm>
#include <vector>

namespace velmora::bench {

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Spread {
  double median = 0;
  double least = 0;
  double most = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace velmora::bench
