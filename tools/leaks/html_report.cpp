/*
 * Turns a leak summary into one HTML page, written straight to the stream from top to bottom. The
 * entry point at the end writes the head with its styles, then a section for each leak report, one
 * for each group of refused frees, and last the comparison when there is one. The section writers
 * share no state beyond the stream and the creator names, so their order is just the order of the
 * calls. Names, sources, addresses and problem texts go through one escaping function before they
 * reach the page, and numbers are written as they are.
 */
#include <algorithm>

#include "report_format.h"
#include "reports.h"
#include "text_escape.h"

namespace hoardex_leaks {
namespace {

// The chart shows the creators with most bytes; the table below it shows them all.
constexpr size_t kChartedCreators = 25;
// Of these 720 units the labels take 220 on the left, and the chart keeps 120 on the right for the
// byte counts, which leaves 380 for the longest bar.
constexpr int kChartWidth = 720;
constexpr int kLabelWidth = 220;
// A row takes the bar and the gap, 18 + 6 = 24 units, so a full chart of 25 creators is 600 high.
constexpr int kBarHeight = 18;
constexpr int kBarGap = 6;

// A control character or a byte that is no part of well-formed UTF-8 becomes U+FFFD, so
// that the page is the UTF-8 it says it is.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    uint32_t code = 0;
    const size_t length = Utf8SequenceLength(text, code);
    // A malformed byte is looked up as U+FFFD, which matches none of the cases below, so it
    // reaches the default branch and is replaced there. Both kinds of quote are escaped, so the
    // result also fits inside an attribute value.
    switch (length == 0 ? 0xFFFD : code) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (length == 0 || IsControlCharacter(code)) {
          out += "\xEF\xBF\xBD";
        } else {
          out.append(text.data(), length);
        }
    }
    // After a malformed byte only that byte is dropped, so the loop moves on and the text after it
    // is kept: "a", 0xFF, "b" becomes "a", U+FFFD, "b".
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

// The ID comes first even when there is a name, so two creators with the same name can still be
// told apart. Escaping is done here, and callers must not escape the label again.
std::string CreatorLabel(const CreatorNames& names, uint32_t creator) {
  const std::string& name = names.NameOf(creator);
  return Escaped(name.empty() ? CreatorHex(creator) : CreatorHex(creator) + " " + name);
}

// Needs `creators` sorted with the most bytes first: the first entry sets the scale, and the cut
// to kChartedCreators drops entries from the end.
void WriteChart(const std::vector<std::pair<uint32_t, const CreatorTally*>>& creators,
                const CreatorNames& names, std::ostream& out) {
  const size_t shown = std::min(creators.size(), kChartedCreators);
  if (shown == 0) return;
  // At least 1, so that creators that all hold 0 bytes do not lead to a division by zero.
  const uint64_t most = std::max<uint64_t>(creators.front().second->bytes, 1);
  const int height = static_cast<int>(shown) * (kBarHeight + kBarGap);
  const int barSpace = kChartWidth - kLabelWidth - 120;
  out << "<svg width=\"" << kChartWidth << "\" height=\"" << height
      << "\" role=\"img\" aria-label=\"Bytes per creator\">\n";
  for (size_t i = 0; i < shown; ++i) {
    const CreatorTally& tally = *creators[i].second;
    const int y = static_cast<int>(i) * (kBarHeight + kBarGap);
    // The share is taken in floating point, since bytes times barSpace could overflow as an
    // integer. With a largest creator of 1000 bytes, one of 250 gets 0.25 * 380 = 95 units. A
    // creator with hardly any bytes still gets a bar 1 unit wide.
    const int width =
        std::max(1, static_cast<int>(static_cast<double>(tally.bytes) / most * barSpace));
    // The label is anchored at its end, 8 units left of the bars, so labels of different lengths
    // line up on the right. SVG places text by its baseline, hence the offset of 14 from the top
    // of the row.
    out << "  <text x=\"" << kLabelWidth - 8 << "\" y=\"" << y + kBarHeight - 4
        << "\" text-anchor=\"end\">" << CreatorLabel(names, creators[i].first) << "</text>\n"
        << "  <rect x=\"" << kLabelWidth << "\" y=\"" << y << "\" width=\"" << width
        << "\" height=\"" << kBarHeight << "\"/>\n"
        << "  <text x=\"" << kLabelWidth + width + 6 << "\" y=\"" << y + kBarHeight - 4 << "\">"
        << tally.bytes << " B</text>\n";
  }
  out << "</svg>\n";
  if (shown < creators.size()) {
    out << "<p>The chart shows the " << shown << " creators with most bytes of " << creators.size()
        << ".</p>\n";
  }
}

// `number` is the position shown in the heading, counted from 1.
void WriteLeakReport(const LeakReport& report, size_t number, const CreatorNames& names,
                     std::ostream& out) {
  out << "<section>\n<h2>Leak report " << number << ": " << Escaped(OriginText(report.origin))
      << "</h2>\n<p>From " << Escaped(report.start.source) << " line " << report.start.line
      << ".</p>\n";
  const std::vector<std::string> problems = report.Problems();
  if (!problems.empty()) {
    out << "<p class=\"incomplete\">Incomplete:";
    for (size_t i = 0; i < problems.size(); ++i) {
      // The list reads "Incomplete: first; second." with the full stop added after the loop.
      out << (i == 0 ? " " : "; ") << Escaped(problems[i]);
    }
    out << ".</p>\n";
  }
  // The chart and the table use the same sorted list, so the chart's rows are the first rows of
  // the table.
  const auto creators = CreatorsByBytes(report);
  WriteChart(creators, names, out);
  out << "<table>\n<tr><th>Creator</th><th>Blocks</th><th>Bytes</th><th>Smallest</th>"
         "<th>Largest</th></tr>\n";
  for (const auto& [creator, tally] : creators) {
    out << "<tr><td>" << CreatorLabel(names, creator) << "</td><td>" << tally->blocks << "</td><td>"
        << tally->bytes << "</td><td>" << tally->smallest << "</td><td>" << tally->largest
        << "</td></tr>\n";
  }
  const CreatorTally total = report.Total();
  // Without any block there is no smallest or largest size, so a dash stands there instead of a
  // number. The row is written even when the table has no creators.
  out << "<tr class=\"total\"><td>Total</td><td>" << total.blocks << "</td><td>" << total.bytes
      << "</td><td>" << (total.blocks == 0 ? "-" : std::to_string(total.smallest)) << "</td><td>"
      << (total.blocks == 0 ? "-" : std::to_string(total.largest))
      << "</td></tr>\n</table>\n</section>\n";
}

void WriteRefusedFrees(const RefusedFrees& refusals, std::ostream& out) {
  out << "<section>\n<h2>Refused frees of "
      << Escaped(OriginText(refusals.process, refusals.module)) << ": " << refusals.count
      << "</h2>\n<table>\n<tr><th>Address</th><th>Times</th></tr>\n";
  for (const auto& [address, times] : refusals.addresses) {
    out << "<tr><td>" << Escaped(address) << "</td><td>" << times << "</td></tr>\n";
  }
  out << "</table>\n";
  // The table holds only the addresses that were listed; this line accounts for the rest.
  if (refusals.unlisted > 0) {
    out << "<p>And " << refusals.unlisted << " more at addresses not listed.</p>\n";
  }
  out << "</section>\n";
}

void WriteComparison(const Comparison& comparison, const CreatorNames& names, std::ostream& out) {
  out << "<section>\n<h2>Compared with " << Escaped(comparison.baseline) << "</h2>\n";
  if (comparison.changes.empty()) {
    out << "<p>No change.</p>\n";
  } else {
    out << "<table>\n<tr><th>Module</th><th>Creator</th><th>Blocks before</th>"
           "<th>Blocks now</th><th>Bytes before</th><th>Bytes now</th></tr>\n";
    for (const LeakChange& change : comparison.changes) {
      // The class colours the row through the "tr.added td" style in the page head, so the two
      // names must stay the same.
      out << "<tr" << (change.Added() ? " class=\"added\"" : "") << "><td>" << change.module
          << "</td><td>" << CreatorLabel(names, change.creator) << "</td><td>"
          << change.before.blocks << "</td><td>" << change.now.blocks << "</td><td>"
          << change.before.bytes << "</td><td>" << change.now.bytes << "</td></tr>\n";
    }
    out << "</table>\n";
  }
  // Stands outside the branch above, so the warning also follows "No change.", where it matters
  // most.
  if (comparison.anyIncomplete) {
    out << "<p class=\"incomplete\">An incomplete report cannot show that no leak was "
           "added.</p>\n";
  }
  out << "</section>\n";
}

}  // namespace

void WriteHtmlReport(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  // The policy allows inline styles because the page carries its own style element; without that
  // the styles below would be ignored.
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         // Nothing may be fetched or run: the page is the file.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n"
         "<title>hoardex-leaks</title>\n<style>\n"
         "body { font-family: sans-serif; margin: 2em; color: #222; }\n"
         "table { border-collapse: collapse; margin: 1em 0; }\n"
         "th, td { border: 1px solid #ccc; padding: 0.25em 0.75em; }\n"
         "td + td, th + th { text-align: right; }\n"
         "tr.total td { font-weight: bold; }\n"
         "tr.added td, .incomplete { color: #a00; }\n"
         "svg rect { fill: #4a7ab8; }\n"
         "svg text { font: 12px sans-serif; fill: #222; }\n"
         "</style>\n</head>\n<body>\n<h1>Leaks</h1>\n<p>"
      << Escaped(SummaryText(summary)) << ".</p>\n";
  for (size_t i = 0; i < summary.reports.size(); ++i) {
    WriteLeakReport(summary.reports[i], i + 1, input.names, out);
  }
  for (const RefusedFrees& refusals : summary.refusedFrees) WriteRefusedFrees(refusals, out);
  if (input.comparison != nullptr) WriteComparison(*input.comparison, input.names, out);
  out << "</body>\n</html>\n";
}

}  // namespace hoardex_leaks
