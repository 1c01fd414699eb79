// A plain timer for the hosts that run without Google Benchmark: the Windows build under
// Wine (Debian's benchmark library is native only) and the runs under other tools.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kavro_bench {

// Nanoseconds per call of step(), over `steps` calls.
template <typename Step>
double NanosecondsPerStep(Step step, uint64_t steps) {
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < steps; ++i) step();
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(steps);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace kavro_bench
