#include <algorithm>
#include <cmath>

#include "report_format.h"
#include "reports.h"
#include "text_escape.h"

namespace hoardex_leaks {
namespace {

// Without --top, the page shows this many rows of a table and reports, the largest.
constexpr size_t kHtmlTop = 20;
constexpr int kChartWidth = 720;
constexpr int kLabelWidth = 220;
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
    text.remove_prefix(length == 0 ? 1 : length);
  }
  return out;
}

std::string CreatorLabel(const CreatorNames& names, uint32_t creator) {
  const std::string& name = names.NameOf(creator);
  return Escaped(name.empty() ? CreatorHex(creator) : CreatorHex(creator) + " " + name);
}

std::string TotalLabel(const CreatorNames& names, const CreatorTotal& total) {
  return total.other ? std::string("other creators") : CreatorLabel(names, total.creator);
}

// A bar's width on a logarithmic scale, log(1 + bytes) against log(1 + most): a creator
// of 100 bytes beside one of 4 MiB still shows a third of the width, where a linear
// scale would leave it a sliver.
int BarWidth(uint64_t bytes, uint64_t most, int space) {
  if (most == 0) return 1;
  const double share =
      std::log1p(static_cast<double>(bytes)) / std::log1p(static_cast<double>(most));
  return std::max(1, static_cast<int>(share * space));
}

struct Bar {
  std::string label;
  uint64_t bytes;
};

void WriteChart(const std::vector<Bar>& bars, std::ostream& out) {
  if (bars.empty()) return;
  uint64_t most = 0;
  for (const Bar& bar : bars) most = std::max(most, bar.bytes);
  const int height = static_cast<int>(bars.size()) * (kBarHeight + kBarGap);
  const int barSpace = kChartWidth - kLabelWidth - 120;
  out << "<svg width=\"" << kChartWidth << "\" height=\"" << height
      << "\" role=\"img\" aria-label=\"Bytes per creator, logarithmic scale\">\n";
  for (size_t i = 0; i < bars.size(); ++i) {
    const int y = static_cast<int>(i) * (kBarHeight + kBarGap);
    const int width = BarWidth(bars[i].bytes, most, barSpace);
    out << "  <text x=\"" << kLabelWidth - 8 << "\" y=\"" << y + kBarHeight - 4
        << "\" text-anchor=\"end\">" << bars[i].label << "</text>\n"
        << "  <rect x=\"" << kLabelWidth << "\" y=\"" << y << "\" width=\"" << width
        << "\" height=\"" << kBarHeight << "\"/>\n"
        << "  <text x=\"" << kLabelWidth + width + 6 << "\" y=\"" << y + kBarHeight - 4 << "\">"
        << bars[i].bytes << " B</text>\n";
  }
  out << "</svg>\n";
}

// The line under a table cut to its first `top` rows.
void WriteMore(uint64_t more, const char* many, std::ostream& out) {
  if (more > 0) out << "<p>And " << more << " more " << many << ", not shown.</p>\n";
}

std::string TallyCells(const CreatorTally& tally) {
  return "<td>" + std::to_string(tally.blocks) + "</td><td>" + std::to_string(tally.bytes) +
         "</td><td>" + (tally.blocks == 0 ? "-" : std::to_string(tally.smallest)) + "</td><td>" +
         (tally.blocks == 0 ? "-" : std::to_string(tally.largest)) + "</td>";
}

void WriteCreatorChanges(const Comparison& comparison, const CreatorNames& names, size_t top,
                         std::ostream& out) {
  out << "<h3>By creator</h3>\n<p>All reports of a module together; the creators that grew "
         "first.</p>\n<table>\n<tr><th>Module</th><th>Creator</th><th>Blocks before</th>"
         "<th>Blocks now</th><th>Change</th><th>Bytes before</th><th>Bytes now</th>"
         "<th>Change</th></tr>\n";
  const size_t shown = Shown(comparison.changes.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const LeakChange& change = comparison.changes[i];
    out << "<tr" << (change.Added() ? " class=\"added\"" : "") << "><td>" << change.module
        << "</td><td>"
        << (change.other ? std::string("other creators") : CreatorLabel(names, change.creator))
        << "</td><td>" << change.before.blocks << "</td><td>" << change.now.blocks << "</td><td>"
        << Difference(change.before.blocks, change.now.blocks) << "</td><td>" << change.before.bytes
        << "</td><td>" << change.now.bytes << "</td><td>"
        << Difference(change.before.bytes, change.now.bytes) << "</td></tr>\n";
  }
  out << "</table>\n";
  WriteMore(comparison.changes.size() - shown, "changes", out);
}

void WriteSiteChanges(const SiteComparison& sites, const CreatorNames& names, size_t top,
                      std::ostream& out) {
  out << "<h3>By leak site</h3>\n<p>Creator, function and file, size; the sites that grew "
         "first.</p>\n<table>\n<tr><th>Creator</th><th>Site</th><th>Size</th>"
         "<th>Blocks before</th><th>Blocks now</th><th>Change</th></tr>\n";
  const size_t shown = Shown(sites.changes.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const LeakKeyChange& change = sites.changes[i];
    out << "<tr" << (change.Grew() ? " class=\"added\"" : "") << "><td>"
        << CreatorLabel(names, change.creator) << "</td><td>"
        << (change.site.empty() ? std::string("any site") : Escaped(change.site)) << "</td><td>"
        << change.size << "</td><td>" << change.before << "</td><td>" << change.now << "</td><td>"
        << Difference(change.before, change.now) << "</td></tr>\n";
  }
  out << "</table>\n";
  WriteMore(sites.changes.size() - shown, "changes", out);
}

void WriteComparison(const Comparison& comparison, const SiteComparison* sites,
                     const CreatorNames& names, size_t top, std::ostream& out) {
  out << "<section>\n<h2>Compared with " << Escaped(comparison.baseline) << "</h2>\n";
  const bool siteChanges = sites != nullptr && !sites->changes.empty();
  if (comparison.changes.empty() && !siteChanges) out << "<p>No change.</p>\n";
  if (!comparison.changes.empty()) WriteCreatorChanges(comparison, names, top, out);
  if (siteChanges) WriteSiteChanges(*sites, names, top, out);
  if (!comparison.baselineComplete) {
    out << "<p class=\"incomplete\">The baseline was made from an incomplete input: it may "
           "lack leaks.</p>\n";
  }
  out << "</section>\n";
}

void WriteRuns(const Summary& summary, size_t top, std::ostream& out) {
  const std::vector<RunTotals> totals = TotalsPerRun(summary);
  out << "<section>\n<h2>Runs</h2>\n<table>\n<tr><th>Process</th><th>Run</th><th>Lines</th>"
         "<th>Reports</th><th>Incomplete</th><th>Blocks</th><th>Bytes</th>"
         "<th>Refused frees</th><th>Failed allocations</th><th>Lost lines</th></tr>\n";
  const size_t shown = Shown(summary.runs.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const ProcessRun& run = summary.runs[i];
    out << "<tr" << (run.lostLines > 0 ? " class=\"added\"" : "") << "><td>"
        << (run.process ? std::to_string(*run.process) : "-") << "</td><td>" << run.ordinal
        << "</td><td>" << run.lines << "</td><td>" << totals[i].reports << "</td><td>"
        << totals[i].incomplete << "</td><td>" << totals[i].leaked.blocks << "</td><td>"
        << totals[i].leaked.bytes << "</td><td>" << totals[i].refused << "</td><td>"
        << run.allocationFailures << "</td><td>" << run.lostLines << "</td></tr>\n";
  }
  out << "</table>\n";
  WriteMore(summary.runs.size() - shown, "runs", out);
  out << "</section>\n";
}

void WriteCreatorTotals(const Summary& summary, const CreatorNames& names, size_t top,
                        std::ostream& out) {
  const std::vector<CreatorTotal> totals = CreatorTotals(summary);
  const std::vector<const CreatorTotal*> shown = TotalsShown(totals, top);
  out << "<section>\n<h2>All " << summary.ReportCount()
      << " leak reports together</h2>\n<p>Bytes per creator; the bars are on a logarithmic "
         "scale.</p>\n";
  std::vector<Bar> bars;
  bars.reserve(shown.size());
  for (const CreatorTotal* total : shown)
    bars.push_back({TotalLabel(names, *total), total->tally.bytes});
  WriteChart(bars, out);
  out << "<table>\n<tr><th>Module</th><th>Creator</th><th>Reports</th><th>Blocks</th>"
         "<th>Bytes</th><th>Smallest</th><th>Largest</th></tr>\n";
  for (const CreatorTotal* total : shown) {
    out << "<tr><td>" << total->module << "</td><td>" << TotalLabel(names, *total) << "</td><td>"
        << total->reports << "</td>" << TallyCells(total->tally) << "</tr>\n";
  }
  out << "</table>\n";
  WriteMore(totals.size() - shown.size(), "creators", out);
  out << "</section>\n";
}

// `title`: "Leak report 1", "Checkpoint report 1 since mark 3".
void WriteLeakReport(const LeakReport& report, const std::string& title, const Summary& summary,
                     const CreatorNames& names, size_t top, std::ostream& out) {
  const CreatorTally total = report.Total();
  out << "<details>\n<summary>" << Escaped(title) << ": "
      << Escaped(WriterText(summary, report.origin)) << "; " << total.blocks << " blocks, "
      << total.bytes << " bytes" << (report.Complete() ? "" : "; incomplete")
      << "</summary>\n<p>From " << Escaped(report.start.source) << " line " << report.start.line
      << ".</p>\n";
  const std::vector<std::string> problems = report.Problems();
  if (!problems.empty()) {
    out << "<p class=\"incomplete\">Incomplete:";
    for (size_t i = 0; i < problems.size(); ++i) {
      out << (i == 0 ? " " : "; ") << Escaped(problems[i]);
    }
    out << ".</p>\n";
  }
  const auto creators = CreatorsByBytes(report);
  const size_t shown = Shown(creators.size(), top);
  out << "<table>\n<tr><th>Creator</th><th>Blocks</th><th>Bytes</th><th>Smallest</th>"
         "<th>Largest</th></tr>\n";
  for (size_t i = 0; i < shown; ++i) {
    out << "<tr><td>" << CreatorLabel(names, creators[i].first) << "</td>"
        << TallyCells(*creators[i].second) << "</tr>\n";
  }
  if (report.otherCreators.blocks > 0) {
    out << "<tr><td>other creators</td>" << TallyCells(report.otherCreators) << "</tr>\n";
  }
  out << "<tr class=\"total\"><td>Total</td>" << TallyCells(total) << "</tr>\n</table>\n";
  WriteMore(creators.size() - shown, "creators", out);
  out << "</details>\n";
}

void WriteStatistics(const StatisticsTable& table, size_t number, const Summary& summary,
                     const CreatorNames& names, std::ostream& out) {
  out << "<details>\n<summary>Statistics " << number << ": "
      << Escaped(WriterText(summary, table.origin)) << (table.Complete() ? "" : "; incomplete")
      << "</summary>\n<p>From " << Escaped(table.start.source) << " line " << table.start.line
      << ".</p>\n";
  const bool full = !table.rows.empty() && table.rows.front().full;
  out << "<table>\n<tr><th>Creator</th><th>Blocks</th><th>Bytes</th>";
  if (full) {
    out << "<th>Peak bytes</th><th>Allocations</th><th>Allocated bytes</th><th>Refused frees</th>";
  }
  out << "</tr>\n";
  for (const StatisticsRow& row : table.rows) {
    out << "<tr><td>" << CreatorLabel(names, row.creator) << "</td><td>" << row.blocks
        << "</td><td>" << row.bytes << "</td>";
    if (full) {
      out << "<td>" << row.peakBytes << "</td><td>" << row.allocations << "</td><td>"
          << row.allocatedBytes << "</td><td>" << row.refusedFrees << "</td>";
    }
    out << "</tr>\n";
  }
  out << "</table>\n";
  if (table.unknownRefused) {
    out << "<p>Refused frees of unknown blocks: " << *table.unknownRefused << ".</p>\n";
  }
  out << "</details>\n";
}

void WriteIntegrity(const IntegrityProblems& problems, const CreatorNames& names,
                    std::ostream& out) {
  out << "<section>\n<h2>Heap integrity: "
      << Escaped(Counted(problems.damaged, "damaged block", "damaged blocks")) << ", "
      << Escaped(Counted(problems.freedTwice, "block freed twice", "blocks freed twice"))
      << "</h2>\n<table>\n<tr><th>Problem</th><th>Creator</th><th>Address</th><th>Side</th>"
         "<th>Found</th><th>Line</th><th>Size</th><th>Changed</th></tr>\n";
  for (const IntegrityProblem& problem : problems.listed) {
    const bool damaged = problem.Damaged();
    out << (damaged ? "<tr class=\"added\"><td>" : "<tr><td>") << Escaped(ProblemName(problem))
        << "</td><td>" << CreatorLabel(names, problem.creator) << "</td><td>"
        << Escaped(problem.address) << "</td><td>"
        << Escaped(problem.side.empty() ? "-" : problem.side) << "</td><td>"
        << Escaped(damaged ? problem.found : "-") << "</td><td>"
        << Escaped(problem.place.source + ":" + std::to_string(problem.place.line)) << "</td><td>"
        << problem.size << "</td><td>" << (damaged ? std::to_string(problem.changed) : "-")
        << "</td></tr>\n";
  }
  out << "</table>\n";
  WriteMore(problems.unlisted, "integrity problems", out);
  out << "</section>\n";
}

// The checkpoint reports, the statistics tables and the heap's integrity.
void WriteLiveView(const Summary& summary, const CreatorNames& names, size_t top,
                   std::ostream& out) {
  if (!summary.checkpoints.empty()) out << "<section>\n<h2>Checkpoint reports</h2>\n";
  for (size_t i = 0; i < summary.checkpoints.size(); ++i) {
    WriteLeakReport(summary.checkpoints[i],
                    "Checkpoint report " + std::to_string(i + 1) + " since mark " +
                        std::to_string(*summary.checkpoints[i].checkpointMark),
                    summary, names, top, out);
  }
  if (!summary.checkpoints.empty()) out << "</section>\n";
  if (!summary.statistics.empty()) out << "<section>\n<h2>Statistics</h2>\n";
  for (size_t i = 0; i < summary.statistics.size(); ++i) {
    WriteStatistics(summary.statistics[i], i + 1, summary, names, out);
  }
  if (!summary.statistics.empty()) out << "</section>\n";
  if (!summary.integrity.listed.empty()) WriteIntegrity(summary.integrity, names, out);
}

void WriteRefusedFrees(const RefusedFrees& refusals, const Summary& summary, size_t top,
                       std::ostream& out) {
  const ProcessRun& run = summary.runs[refusals.run];
  out << "<details>\n<summary>Refused frees of " << Escaped(RunText(run.process, run.ordinal))
      << ", module " << refusals.module << ": " << refusals.count
      << "</summary>\n<table>\n<tr><th>Address</th><th>Times</th></tr>\n";
  const auto addresses = AddressesShown(refusals, top);
  for (const auto& [address, times] : addresses) {
    out << "<tr><td>" << Escaped(address) << "</td><td>" << times << "</td></tr>\n";
  }
  out << "</table>\n";
  WriteMore(refusals.addresses.size() - addresses.size(), "addresses", out);
  if (refusals.unlisted > 0) {
    out << "<p>And " << refusals.unlisted << " more at addresses not kept.</p>\n";
  }
  out << "</details>\n";
}

void WriteLosses(const Summary& summary, size_t top, std::ostream& out) {
  out << "<section>\n<h2 class=\"incomplete\">Lost lines</h2>\n<p>The log helper's line "
         "numbers show a gap: reports may have been lost.</p>\n<table>\n<tr><th>Process</th>"
         "<th>Module</th><th>Lines</th><th>Where</th></tr>\n";
  const size_t shown = Shown(summary.losses.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const LineLoss& loss = summary.losses[i];
    out << "<tr><td>" << Escaped(ProcessCell(summary.runs[loss.run])) << "</td><td>" << loss.module
        << "</td><td>" << loss.lines << "</td><td>";
    if (loss.after) {
      out << "after " << Escaped(loss.after->source) << " line " << loss.after->line << ", ";
    }
    out << "before " << Escaped(loss.at.source) << " line " << loss.at.line << "</td></tr>\n";
  }
  out << "</table>\n";
  WriteMore(summary.losses.size() - shown + summary.unlistedLosses, "losses", out);
  out << "</section>\n";
}

// Each reason of a failed verdict, one item each; the comparison's section below shows
// the rows that grew.
void WriteReasons(const Verdict& verdict, std::ostream& out) {
  if (verdict.Passed()) return;
  out << "<ul class=\"fail\">\n";
  for (const std::string& reason : verdict.reasons) out << "<li>" << Escaped(reason) << "</li>\n";
  out << "</ul>\n";
}

// The leak sites, each with its whole stack on hover.
void WriteLeakSites(const LeakSites& sites, std::ostream& out) {
  if (!sites.any) return;
  out << "<section>\n<h2>Leak sites</h2>\n<table>\n<tr><th>Site</th><th>Stack</th><th>Creators</th>"
         "<th>Blocks</th><th>Bytes</th></tr>\n";
  for (const LeakSite& site : sites.sites) {
    out << "<tr><td title=\"";
    for (size_t i = 0; i < site.frames.size(); ++i) {
      out << (i == 0 ? "" : "&#10;") << "#" << i << " " << Escaped(site.frames[i]);
    }
    out << "\">" << Escaped(site.site) << "</td><td>" << site.stackHash << "</td><td>"
        << CreatorsText(site.creators) << "</td><td>" << site.blocks << "</td><td>" << site.bytes
        << "</td></tr>\n";
  }
  out << "</table>\n</section>\n";
}

// What the suppressions took out of the verdict, apart.
void WriteSuppressed(const SuppressedLeaks& suppressed, const LeakSites& sites,
                     const CreatorNames& names, std::ostream& out) {
  out << "<section>\n<h2>Suppressed leaks</h2>\n<p>By " << Escaped(suppressed.file) << ": "
      << Escaped(Counted(suppressed.blocks, "block", "blocks")) << ", "
      << Escaped(Counted(suppressed.bytes, "byte", "bytes")) << "; "
      << Escaped(Counted(suppressed.reports, "leak report", "leak reports"))
      << " of nothing else. They do not fail the verdict.</p>\n";
  if (!suppressed.totals.empty()) {
    out << "<table>\n<tr><th>Module</th><th>Creator</th><th>Blocks</th><th>Bytes</th></tr>\n";
    for (const auto& [key, amount] : suppressed.totals) {
      out << "<tr><td>" << std::get<0>(key) << "</td><td>" << CreatorLabel(names, std::get<2>(key))
          << "</td><td>" << amount.blocks << "</td><td>" << amount.bytes << "</td></tr>\n";
    }
    out << "</table>\n";
  }
  if (!sites.suppressed.empty()) {
    out << "<table>\n<tr><th>Site</th><th>Rule</th><th>Creators</th><th>Blocks</th>"
           "<th>Bytes</th></tr>\n";
    for (const LeakSite& site : sites.suppressed) {
      out << "<tr><td>" << Escaped(site.site) << "</td><td>" << Escaped(site.suppressedBy)
          << "</td><td>" << CreatorsText(site.creators) << "</td><td>" << site.blocks << "</td><td>"
          << site.bytes << "</td></tr>\n";
    }
    out << "</table>\n";
  }
  out << "</section>\n";
}

}  // namespace

void WriteHtmlReport(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  const size_t top = input.top == 0 ? kHtmlTop : input.top;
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
         "tr.added td, .incomplete, .fail { color: #a00; }\n"
         ".pass { color: #070; }\n"
         "p.verdict { font-size: 1.4em; font-weight: bold; }\n"
         "details { margin: 0.5em 0; }\n"
         "svg rect { fill: #4a7ab8; }\n"
         "svg text { font: 12px sans-serif; fill: #222; }\n"
         "</style>\n</head>\n<body>\n<p class=\"verdict "
      << (input.verdict.Passed() ? "pass" : "fail")
      << "\">Verdict: " << Escaped(input.verdict.Text()) << "</p>\n";
  WriteReasons(input.verdict, out);
  out << "<h1>Leaks</h1>\n<p>" << Escaped(SummaryText(summary)) << ".</p>\n";
  if (!summary.selection.empty()) out << "<p>Selected: " << Escaped(summary.selection) << ".</p>\n";
  if (input.comparison != nullptr) {
    WriteComparison(*input.comparison, input.siteComparison, input.names, top, out);
  }
  if (!summary.runs.empty()) WriteRuns(summary, top, out);
  const std::vector<std::string> caps = CapsReached(summary);
  if (!caps.empty()) {
    out << "<p class=\"incomplete\">Caps reached:";
    for (size_t i = 0; i < caps.size(); ++i) out << (i == 0 ? " " : "; ") << Escaped(caps[i]);
    out << ".</p>\n";
  }
  if (summary.ReportCount() > 0) WriteCreatorTotals(summary, input.names, top, out);
  if (!summary.losses.empty()) WriteLosses(summary, top, out);
  const std::vector<size_t> listed = ReportsListed(summary, top);
  if (!listed.empty()) out << "<section>\n<h2>Leak reports</h2>\n";
  for (const size_t i : listed) {
    WriteLeakReport(summary.reports[i], "Leak report " + std::to_string(i + 1), summary,
                    input.names, top, out);
  }
  WriteMore(summary.ReportCount() - listed.size(), "leak reports (the largest are shown)", out);
  if (!listed.empty()) out << "</section>\n";
  WriteLiveView(summary, input.names, top, out);
  WriteLeakSites(input.sites, out);
  if (input.suppressed != nullptr)
    WriteSuppressed(*input.suppressed, input.sites, input.names, out);
  const size_t refusalsShown = Shown(summary.refusedFrees.size(), top);
  if (refusalsShown > 0) out << "<section>\n<h2>Refused frees</h2>\n";
  for (size_t i = 0; i < refusalsShown; ++i) {
    WriteRefusedFrees(summary.refusedFrees[i], summary, top, out);
  }
  WriteMore(summary.refusedFrees.size() - refusalsShown, "lists of refused frees", out);
  if (refusalsShown > 0) out << "</section>\n";
  out << "</body>\n</html>\n";
}

}  // namespace hoardex_leaks
