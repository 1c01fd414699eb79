/*
 * Draws one series as a self-contained SVG picture. It keeps the latest points, finds the highest
 * of them, scales calls to x and bytes to y, then writes area, line, axes, labels and the peak's
 * dot in that order. Both scales come from the kept points, so the cut has to happen before
 * anything is measured.
 */
#include "memory_chart.h"

#include <algorithm>
#include <iomanip>

#include "markup_text.h"

namespace hoardex_leaks {
namespace {

constexpr int kLeft = 90;    // room for the bytes' labels
constexpr int kBottom = 20;  // room for the calls' labels
constexpr int kTop = 8;

}  // namespace

void WriteMemoryChart(const std::vector<ProfilePoint>& all, std::string_view label,
                      std::ostream& out) {
  if (all.empty()) return;
  // Of 300 points, the first 43 are dropped and 257 are drawn.
  const size_t first = all.size() > ChartLimits::kPoints ? all.size() - ChartLimits::kPoints : 0;
  const std::vector<ProfilePoint> points(all.begin() + static_cast<std::ptrdiff_t>(first),
                                         all.end());
  uint64_t most = 0;
  size_t highest = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    // The strict comparison marks the earliest of equally high points. If all are zero, `most`
    // stays 0, which `y` must guard against.
    if (points[i].bytes > most) {
      most = points[i].bytes;
      highest = i;
    }
  }
  const uint64_t start = points.front().calls;
  const uint64_t span = std::max<uint64_t>(1, points.back().calls - start);
  const double plotWidth = ChartLimits::kWidth - kLeft - 10;
  const double plotHeight = ChartLimits::kHeight - kTop - kBottom;
  const double base = kTop + plotHeight;
  // The index comes from the point's address, so pass only references to elements of `points`,
  // never a copy. Three points at one clock reading land at 0, 0.5 and 1 of the width.
  const auto x = [&](const ProfilePoint& point) {
    // Points at one clock reading stand apart by their order when the clock stood still.
    const double at = points.size() == 1 || points.back().calls == start
                          ? static_cast<double>(&point - points.data()) /
                                static_cast<double>(std::max<size_t>(1, points.size() - 1))
                          : static_cast<double>(point.calls - start) / static_cast<double>(span);
    return kLeft + at * plotWidth;
  };
  // SVG's y grows downwards, so heights are taken off the baseline. That is 140 here, with a plot
  // height of 132: half of `most` is drawn at 74.
  const auto y = [&](const ProfilePoint& point) {
    return base - (most == 0
                       ? 0.0
                       : plotHeight * static_cast<double>(point.bytes) / static_cast<double>(most));
  };
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" << ChartLimits::kWidth
      << "\" height=\"" << ChartLimits::kHeight << "\" role=\"img\" aria-label=\""
      << MarkupEscaped(label) << "\">\n<title>" << MarkupEscaped(label) << "</title>\n";
  out << std::fixed << std::setprecision(1);
  // The area starts and ends on the baseline, so the fill closes below the line.
  out << "<polygon class=\"area\" points=\"" << x(points.front()) << "," << base;
  for (const ProfilePoint& point : points) out << " " << x(point) << "," << y(point);
  out << " " << x(points.back()) << "," << base << "\"/>\n<polyline class=\"line\" points=\"";
  for (const ProfilePoint& point : points) {
    out << (&point == points.data() ? "" : " ") << x(point) << "," << y(point);
  }
  out << "\"/>\n<line class=\"axis\" x1=\"" << kLeft << "\" y1=\"" << base << "\" x2=\""
      << ChartLimits::kWidth - 10 << "\" y2=\"" << base << "\"/>\n<line class=\"axis\" x1=\""
      << kLeft << "\" y1=\"" << kTop << "\" x2=\"" << kLeft << "\" y2=\"" << base << "\"/>\n";
  out << "<text x=\"" << kLeft - 6 << "\" y=\"" << kTop + 10 << "\" text-anchor=\"end\">" << most
      << " B</text>\n<text x=\"" << kLeft - 6 << "\" y=\"" << base
      << "\" text-anchor=\"end\">0 B</text>\n"
      << "<text x=\"" << kLeft << "\" y=\"" << ChartLimits::kHeight - 4 << "\">call " << start
      << "</text>\n<text x=\"" << ChartLimits::kWidth - 10 << "\" y=\"" << ChartLimits::kHeight - 4
      << "\" text-anchor=\"end\">call " << points.back().calls << "</text>\n";
  out << "<circle class=\"peak\" cx=\"" << x(points[highest]) << "\" cy=\"" << y(points[highest])
      << "\" r=\"3\"><title>" << points[highest].bytes << " bytes in " << points[highest].blocks
      << " blocks at call " << points[highest].calls << ", " << points[highest].ms
      << " ms</title></circle>\n</svg>\n";
  // The stream is the caller's; later numbers would otherwise stay in fixed notation.
  out << std::defaultfloat;
}

}  // namespace hoardex_leaks
