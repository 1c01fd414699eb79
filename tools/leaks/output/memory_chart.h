// A creator's live bytes over time as an SVG chart: the allocator's calls along, the
// bytes up, the area under the line filled, the highest point named.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

#include "profile_lines.h"

namespace hoardex_leaks {

struct ChartLimits {
  static constexpr int kWidth = 720;
  static constexpr int kHeight = 160;
  static constexpr size_t kPoints = 257;  // a series' points and the last figures
};

// `points` oldest first, at most ChartLimits::kPoints drawn (the latest); `label` names
// the chart for readers of the page. Nothing without a point.
void WriteMemoryChart(const std::vector<ProfilePoint>& points, std::string_view label,
                      std::ostream& out);

}  // namespace hoardex_leaks
