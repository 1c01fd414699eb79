/*
 * Writes the whole summary as one HTML page with its styles and SVG charts inside it.
 * WriteHtmlReport puts the verdict first and then calls one writer per section, most of them run
 * only when their part of the input has something to show. The writers read the shared summary and
 * append to the same stream, so the order of the calls is the order of the page. Small helpers
 * return cells and labels that are already escaped, while other text from the input is escaped
 * where it is written. Tables that can grow long are cut to `top` rows, with a line below saying
 * how many are left out.
 */
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "binary_files.h"
#include "markup_text.h"
#include "report_format.h"
#include "reports.h"
#include "site_groups.h"
#include "text_escape.h"

namespace hoardex_leaks {
namespace {

// Without --top, the page shows this many rows of a table and reports, the largest.
constexpr size_t kHtmlTop = 20;
// Pixels. A chart row is a label right-aligned in the first 220, the bar, and its byte count
// behind the bar. Rows are 24 apart, the bar's height and the gap together.
constexpr int kChartWidth = 720;
constexpr int kLabelWidth = 220;
constexpr int kBarHeight = 18;
constexpr int kBarGap = 6;

// To be applied once to each text on its way into the page: a second pass would escape the
// ampersands of the first, and the reader would see the entities.
std::string Escaped(std::string_view text) { return MarkupEscaped(text); }

// The result is already escaped, so callers write it as it is. A creator without a name is shown
// by its ID alone; a named one keeps the ID in front, which tells apart two creators of one name.
std::string CreatorLabel(const CreatorNames& names, uint32_t creator) {
  const std::string& name = names.NameOf(creator);
  return Escaped(name.empty() ? CreatorHex(creator) : CreatorHex(creator) + " " + name);
}

// A total with `other` set stands for several creators together, so its `creator` field is not
// read.
std::string TotalLabel(const CreatorNames& names, const CreatorTotal& total) {
  return total.other ? std::string("other creators") : CreatorLabel(names, total.creator);
}

// `label` is markup that is ready to write: WriteChart does not escape it, so whoever fills a Bar
// has to.
struct Bar {
  std::string label;
  uint64_t bytes;
};

// The flame graph's frames and the charts of memory over time, on a page with profiles.
constexpr char kProfileStyle[] =
    "svg.flame rect { stroke: #fff; stroke-width: 0.5; }\n"
    "svg.flame text { font: 11px sans-serif; fill: #000; }\n"
    "svg.chart polygon.area { fill: #b8d0ec; }\n"
    "svg.chart polyline.line { fill: none; stroke: #1f4e8c; stroke-width: 2; }\n"
    "svg.chart line.axis { stroke: #888; }\n"
    "svg.chart circle.peak { fill: #a00; }\n"
    "figure { margin: 1em 0; }\n";

// Decides both the extra styles in the page's head and the profile section in its body, so that
// the two come together or not at all. Reachability results alone are enough.
bool HasProfile(const ReportInput& input) {
  return input.profile != nullptr &&
         (!input.profile->profiles.empty() || !input.profile->reachability.empty());
}

// Linear bars, so that 114 bytes and 96 look as apart as they are, while the most bytes
// are at most this many times the fewest (of those above 0); past that a logarithmic
// scale, so that 100 bytes beside 4 MiB is more than a sliver.
constexpr double kLinearSpan = 100;

// Bars of 0 bytes do not count as the fewest, or one of them would always force the logarithmic
// scale. With all bars at 0, or none, the answer is linear. The limit itself is still linear:
// 10,000 beside 100 is, 10,001 is not.
bool LogarithmicScale(const std::vector<Bar>& bars) {
  uint64_t most = 0;
  uint64_t fewest = UINT64_MAX;
  for (const Bar& bar : bars) {
    most = std::max(most, bar.bytes);
    if (bar.bytes > 0) fewest = std::min(fewest, bar.bytes);
  }
  return most > 0 && static_cast<double>(most) > kLinearSpan * static_cast<double>(fewest);
}

// A bar's width: bytes against the most, or log(1 + bytes) against log(1 + most).
// The most bytes take the whole space exactly: on x87 the two logarithms of one number,
// one kept at extended precision, need not divide to 1.
int BarWidth(uint64_t bytes, uint64_t most, bool logarithmic, int space) {
  // Without a single byte in the chart there is nothing to divide by, and each bar gets the least
  // width.
  if (most == 0) return 1;
  if (bytes >= most) return space;
  // Adding 1 inside the logarithm keeps 0 bytes at 0 rather than at minus infinity. With 380
  // pixels and a most of 4,194,304 bytes, 100 bytes get 115 pixels on this scale; the linear one
  // would leave less than a hundredth of a pixel.
  const double share =
      logarithmic ? std::log1p(static_cast<double>(bytes)) / std::log1p(static_cast<double>(most))
                  : static_cast<double>(bytes) / static_cast<double>(most);
  // The cast cuts the fraction off, so a small share could vanish; at least one pixel stays to be
  // seen.
  return std::max(1, static_cast<int>(share * space));
}

// Draws the bars in the order given, one row each. An empty list writes nothing, not even an empty
// SVG element.
void WriteChart(const std::vector<Bar>& bars, std::ostream& out) {
  if (bars.empty()) return;
  uint64_t most = 0;
  for (const Bar& bar : bars) most = std::max(most, bar.bytes);
  const bool logarithmic = LogarithmicScale(bars);
  const int height = static_cast<int>(bars.size()) * (kBarHeight + kBarGap);
  // The last 120 pixels are kept for the byte count behind the longest bar, which leaves 380 for
  // the bars.
  const int barSpace = kChartWidth - kLabelWidth - 120;
  out << "<svg width=\"" << kChartWidth << "\" height=\"" << height
      << "\" role=\"img\" aria-label=\"Bytes per creator, "
      << (logarithmic ? "logarithmic" : "linear") << " scale\">\n";
  for (size_t i = 0; i < bars.size(); ++i) {
    // Row 2 starts at y 48, and its texts stand on the line at 62, four pixels above the bar's
    // lower edge.
    const int y = static_cast<int>(i) * (kBarHeight + kBarGap);
    const int width = BarWidth(bars[i].bytes, most, logarithmic, barSpace);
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
  // `more` is unsigned and callers pass a difference of sizes, so the rows shown must not
  // outnumber the rows there are: the difference would wrap to a huge count. 0 writes nothing.
  if (more > 0) out << "<p>And " << more << " more " << many << ", not shown.</p>\n";
}

// What the creator tables show of where the blocks come from: the binaries of the leak
// sites of each creator (the module of each site's frame), when the reports carry
// stacks; and the log helper's module id only when the reports come from more than one
// (it is the allocator's own, the same for every creator).
class Origins {
 public:
  // Looks at the whole summary before a table is written, so that the creator tables of a page
  // agree on their leading columns.
  Origins(const Summary& summary, const LeakSites& sites) {
    std::set<int32_t> modules;
    for (const LeakReport& report : summary.reports) modules.insert(report.origin.module);
    // The set drops repeats: ten reports of one module still make one, and the column stays away.
    severalModules_ = modules.size() > 1;
    withStacks_ = sites.any;
    // Suppressed sites are counted in as well, because the table of suppressed leaks shows
    // binaries too and its creators may have no other site.
    for (const std::vector<LeakSite>* list : {&sites.sites, &sites.suppressed}) {
      for (const LeakSite& site : *list) Add(site);
    }
  }

  // The first headings of a creator table: "<th>Log module</th>" when there are several,
  // "<th>Binaries</th>" with stacks.
  std::string Headings() const {
    // Has to match Cells column for column: a table that starts its heading row with this must
    // start each body row with Cells, or its values stand under the wrong headings.
    return std::string(severalModules_ ? "<th>Log module</th>" : "") +
           (withStacks_ ? "<th>Binaries</th>" : "");
  }

  // Gives none, one or two cells, as Headings does. The row of the other creators and a creator
  // without a known binary get "-" rather than no cell, which would shift the rest of the row to
  // the left.
  std::string Cells(int32_t module, bool other, uint32_t creator) const {
    std::string cells = severalModules_ ? "<td>" + std::to_string(module) + "</td>" : "";
    if (!withStacks_) return cells;
    const auto found = binaries_.find(creator);
    std::string list;
    if (!other && found != binaries_.end()) {
      // The set is sorted and free of repeats, so the list reads the same from page to page. It is
      // joined as plain text and escaped as a whole below.
      for (const std::string& binary : found->second) list += (list.empty() ? "" : ", ") + binary;
    }
    return cells + "<td class=\"name\">" + (list.empty() ? "-" : Escaped(list)) + "</td>";
  }

 private:
  void Add(const LeakSite& site) {
    // A site may have no usable frame: the index can lie past the last place, and a place can lack
    // its module. Such a site adds no binary, and the index is tested before it is used.
    if (site.siteFrame >= site.places.size() || site.places[site.siteFrame].module.empty()) return;
    const std::string binary = BaseNameOf(site.places[site.siteFrame].module);
    // The site's binary goes to each of its creators, since one site can allocate for several.
    for (const uint32_t creator : site.creators) binaries_[creator].insert(binary);
  }

  bool severalModules_ = false;
  bool withStacks_ = false;
  // By creator alone, not by module: a creator that appears under two log modules shows the same
  // binaries in both rows.
  std::map<uint32_t, std::set<std::string>> binaries_;
};

// Four cells in the order blocks, bytes, smallest, largest, which the headings of the calling
// tables have to follow. Without blocks there is no smallest or largest, and "-" says so where a 0
// would look like a size.
std::string TallyCells(const CreatorTally& tally) {
  return "<td>" + std::to_string(tally.blocks) + "</td><td>" + std::to_string(tally.bytes) +
         "</td><td>" + (tally.blocks == 0 ? "-" : std::to_string(tally.smallest)) + "</td><td>" +
         (tally.blocks == 0 ? "-" : std::to_string(tally.largest)) + "</td>";
}

// The rows keep the order of `comparison.changes`; nothing is sorted here, so the cut to `top`
// leaves out the end of that list. The intro's promise of what comes first rests on the
// comparison's own order.
void WriteCreatorChanges(const Comparison& comparison, const CreatorNames& names,
                         const Origins& origins, size_t top, std::ostream& out) {
  out << "<h3>By creator</h3>\n<p>All reports of a module together; the creators that grew "
         "first.</p>\n<table>\n<tr>"
      << origins.Headings()
      << "<th>Creator</th><th>Blocks before</th>"
         "<th>Blocks now</th><th>Change</th><th>Bytes before</th><th>Bytes now</th>"
         "<th>Change</th></tr>\n";
  const size_t shown = Shown(comparison.changes.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const LeakChange& change = comparison.changes[i];
    // The red class goes to what Added() reports; the other changes stay in the normal colour.
    out << "<tr" << (change.Added() ? " class=\"added\"" : "") << ">"
        << origins.Cells(change.module, change.other, change.creator) << "<td>"
        << (change.other ? std::string("other creators") : CreatorLabel(names, change.creator))
        << "</td><td>" << change.before.blocks << "</td><td>" << change.now.blocks << "</td><td>"
        << Difference(change.before.blocks, change.now.blocks) << "</td><td>" << change.before.bytes
        << "</td><td>" << change.now.bytes << "</td><td>"
        << Difference(change.before.bytes, change.now.bytes) << "</td></tr>\n";
  }
  out << "</table>\n";
  WriteMore(comparison.changes.size() - shown, "changes", out);
}

// Works as WriteCreatorChanges does, but its rows have no module or binary columns, so the
// headings are fixed and Origins is not needed.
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

// `sites` may be null when only creators were compared. A comparison without changes still gets
// its section, so the reader sees that it took place.
void WriteComparison(const Comparison& comparison, const SiteComparison* sites,
                     const CreatorNames& names, const Origins& origins, size_t top,
                     std::ostream& out) {
  out << "<section>\n<h2>Compared with " << Escaped(comparison.baseline) << "</h2>\n";
  const bool siteChanges = sites != nullptr && !sites->changes.empty();
  // Said only when neither list has a change; creators can be level while a site grew, and then
  // the site table alone appears.
  if (comparison.changes.empty() && !siteChanges) out << "<p>No change.</p>\n";
  if (!comparison.changes.empty()) WriteCreatorChanges(comparison, names, origins, top, out);
  if (siteChanges) WriteSiteChanges(*sites, names, top, out);
  if (!comparison.baselineComplete) {
    out << "<p class=\"incomplete\">The baseline was made from an incomplete input: it may "
           "lack leaks.</p>\n";
  }
  out << "</section>\n";
}

void WriteRuns(const Summary& summary, size_t top, std::ostream& out) {
  // One entry per run in the order of `summary.runs`: the loop below reads both lists with the
  // same index, so neither may be sorted or filtered on its own.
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

void WriteCreatorTotals(const Summary& summary, const CreatorNames& names, const Origins& origins,
                        size_t top, std::ostream& out) {
  const std::vector<CreatorTotal> totals = CreatorTotals(summary);
  // Holds pointers into `totals`, which must therefore stay alive and unchanged until the table is
  // written.
  const std::vector<const CreatorTotal*> shown = TotalsShown(totals, top);
  out << "<section>\n<h2>All " << summary.ReportCount() << " leak reports together</h2>\n";
  std::vector<Bar> bars;
  bars.reserve(shown.size());
  // Built from the shown totals in their order, so the chart and the table below match row by row.
  // The scale too follows from the rows shown: with a smaller `top` the same log may get linear
  // bars.
  for (const CreatorTotal* total : shown)
    bars.push_back({TotalLabel(names, *total), total->tally.bytes});
  // Asks the same function with the same bars as WriteChart does, so the sentence and the picture
  // cannot disagree.
  out << "<p>Bytes per creator; the bars are "
      << (LogarithmicScale(bars) ? "on a logarithmic scale, the most being more than 100 times "
                                   "the fewest"
                                 : "linear")
      << ".</p>\n";
  if (names.Empty()) {
    out << "<p>Creators are shown by their IDs: <code>--names FILE</code> names them (an ini "
           "file, section <code>[Creators]</code>: <code>0x1001=Renderer</code>).</p>\n";
  }
  WriteChart(bars, out);
  out << "<table>\n<tr>" << origins.Headings()
      << "<th>Creator</th><th>Reports</th><th>Blocks</th>"
         "<th>Bytes</th><th>Smallest</th><th>Largest</th></tr>\n";
  for (const CreatorTotal* total : shown) {
    out << "<tr>" << origins.Cells(total->module, total->other, total->creator) << "<td>"
        << TotalLabel(names, *total) << "</td><td>" << total->reports << "</td>"
        << TallyCells(total->tally) << "</tr>\n";
  }
  out << "</table>\n";
  WriteMore(totals.size() - shown.size(), "creators", out);
  out << "</section>\n";
}

// `title`: "Leak report 1", "Checkpoint report 1 since mark 3".
void WriteLeakReport(const LeakReport& report, const std::string& title, const Summary& summary,
                     const CreatorNames& names, size_t top, std::ostream& out) {
  // Serves leak reports and checkpoint reports alike; the caller's title tells them apart. The
  // total comes from the report and not from the rows shown, so it stays the same however far
  // `top` cuts the table.
  const CreatorTally total = report.Total();
  out << "<details>\n<summary>" << Escaped(title) << ": "
      << Escaped(WriterText(summary, report.origin)) << "; " << total.blocks << " blocks, "
      << total.bytes << " bytes" << (report.Complete() ? "" : "; incomplete")
      << "</summary>\n<p>From " << Escaped(report.start.source) << " line " << report.start.line
      << ".</p>\n";
  const std::vector<std::string> problems = report.Problems();
  // The summary line above only says that the report is incomplete; the causes follow here, the
  // first after a space and the others after semicolons.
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
    // `first` is the creator's ID and `second` points to its tally.
    out << "<tr><td>" << CreatorLabel(names, creators[i].first) << "</td>"
        << TallyCells(*creators[i].second) << "</tr>\n";
  }
  // Creators that were not kept one by one have a row of their own, which `top` does not cut. It
  // is a different thing from the line below the table, which counts creators that are known but
  // not shown.
  if (report.otherCreators.blocks > 0) {
    out << "<tr><td>other creators</td>" << TallyCells(report.otherCreators) << "</tr>\n";
  }
  out << "<tr class=\"total\"><td>Total</td>" << TallyCells(total) << "</tr>\n</table>\n";
  WriteMore(creators.size() - shown, "creators", out);
  out << "</details>\n";
}

// A table of statistics is written with all its rows, without a cut. `number` is its place on the
// page, counted from 1 by the caller.
void WriteStatistics(const StatisticsTable& table, size_t number, const Summary& summary,
                     const CreatorNames& names, std::ostream& out) {
  out << "<details>\n<summary>Statistics " << number << ": "
      << Escaped(WriterText(summary, table.origin)) << (table.Complete() ? "" : "; incomplete")
      << "</summary>\n<p>From " << Escaped(table.start.source) << " line " << table.start.line
      << ".</p>\n";
  // The first row decides for the whole table whether the four extra columns appear, so headings
  // and rows agree in number. A table without rows has the short heading.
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
  // Set only when the log gave the figure. A given 0 is still written, since the test asks whether
  // there is a value and not how large it is.
  if (table.unknownRefused) {
    out << "<p>Refused frees of unknown blocks: " << *table.unknownRefused << ".</p>\n";
  }
  out << "</details>\n";
}

// The heading gives the full counts and the table the problems that were kept; `unlisted` makes up
// the difference in the line below. `top` does not apply here. The caller leaves the section out
// when nothing is listed.
void WriteIntegrity(const IntegrityProblems& problems, const CreatorNames& names,
                    std::ostream& out) {
  out << "<section>\n<h2>Heap integrity: "
      << Escaped(Counted(problems.damaged, "damaged block", "damaged blocks")) << ", "
      << Escaped(Counted(problems.freedTwice, "block freed twice", "blocks freed twice"))
      << "</h2>\n<table>\n<tr><th>Problem</th><th>Creator</th><th>Address</th><th>Side</th>"
         "<th>Found</th><th>Line</th><th>Size</th><th>Changed</th></tr>\n";
  for (const IntegrityProblem& problem : problems.listed) {
    // Damaged blocks are red. What was found and how many bytes changed are figures of damage, so
    // a block freed twice has "-" in those two columns.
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

// Each fault that came with stacks, its stacks in full.
void WriteFaultStacks(const FaultSites& faults, std::ostream& out) {
  // No cut here either: all faults and all their frames are written. The lists start at 0, as
  // stack frames are numbered from the innermost. `fault.place` is read without a test, so it has
  // to be set for each fault.
  out << "<section>\n<h2>Faults with their stacks</h2>\n";
  for (const NamedFault& fault : faults.all) {
    out << "<h3>" << Escaped(fault.title) << "; "
        << Escaped(fault.place->source + " line " + std::to_string(fault.place->line)) << "</h3>\n";
    for (const FaultStack& stack : fault.stacks) {
      out << "<p>" << Escaped(stack.label) << ":</p>\n<ol start=\"0\">\n";
      for (const std::string& frame : stack.named.frames) {
        out << "<li><code>" << Escaped(frame) << "</code></li>\n";
      }
      out << "</ol>\n";
    }
  }
  out << "</section>\n";
}

// The checkpoint reports and the statistics tables.
void WriteLiveView(const Summary& summary, const CreatorNames& names, size_t top,
                   std::ostream& out) {
  // The section's opening and closing tags hang on the same test, here and for the statistics
  // below; changing one alone would leave the page's tags unbalanced.
  if (!summary.checkpoints.empty()) out << "<section>\n<h2>Checkpoint reports</h2>\n";
  for (size_t i = 0; i < summary.checkpoints.size(); ++i) {
    // The mark is read without a test, so a report may stand in `checkpoints` only if its
    // `checkpointMark` is set. The title has the report's place from 1 and then the mark, two
    // separate numbers.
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
}

void WriteRefusedFrees(const RefusedFrees& refusals, const Summary& summary, size_t top,
                       std::ostream& out) {
  // `run` is an index into `summary.runs`, so that list must not be reordered or cut before this
  // point.
  const ProcessRun& run = summary.runs[refusals.run];
  out << "<details>\n<summary>Refused frees of " << Escaped(RunText(run.process, run.ordinal))
      << ", module " << refusals.module << ": " << refusals.count
      << "</summary>\n<table>\n<tr><th>Address</th><th>Times</th></tr>\n";
  const auto addresses = AddressesShown(refusals, top);
  for (const auto& [address, times] : addresses) {
    out << "<tr><td>" << Escaped(address) << "</td><td>" << times << "</td></tr>\n";
  }
  out << "</table>\n";
  // Two kinds of remainder follow: addresses that were kept but cut by `top`, and below them the
  // refused frees whose addresses were not kept at all.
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
    // A gap may have no line before it, as when it comes ahead of the first line read. Then only
    // the line after the gap is named.
    if (loss.after) {
      out << "after " << Escaped(loss.after->source) << " line " << loss.after->line << ", ";
    }
    out << "before " << Escaped(loss.at.source) << " line " << loss.at.line << "</td></tr>\n";
  }
  out << "</table>\n";
  // Joins the losses cut by `top` with those never listed: 25 losses with 20 shown and 3 unlisted
  // give "And 8 more losses".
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

// The leak sites, one row per site with its callers below it, the totals per binary,
// and the stacks of the sites shown, each frame on a line of its own.
void WriteLeakSites(const LeakSites& sites, size_t top, std::ostream& out) {
  // Without stacks in the reports the section is left out entirely. Suppressed sites are not
  // grouped here, so neither the table nor the totals per binary include them.
  if (!sites.any) return;
  const SiteGroups groups = GroupSites(sites.sites);
  out << "<section>\n<h2>Leak sites</h2>\n<p>By function and line, the first frame outside "
         "the allocator, most bytes first; below each, the frames that called it.</p>\n"
         "<table>\n<tr><th>Site</th><th>Binary</th><th>Creators</th><th>Stacks</th>"
         "<th>Blocks</th><th>Bytes</th></tr>\n";
  // Used twice, for the table and for the stacks at the end, so that both show the same sites in
  // the same order.
  const size_t shown = Shown(groups.sites.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const SiteGroup& group = groups.sites[i];
    out << "<tr class=\"site\"><td>" << Escaped(group.site) << "</td><td class=\"name\">"
        << Escaped(BinaryText(group.binary)) << "</td><td class=\"name\">"
        << CreatorsText(group.creators) << "</td><td>" << group.stacks.size() << "</td><td>"
        << group.blocks << "</td><td>" << group.bytes << "</td></tr>\n";
    for (const SiteCaller& caller : group.callers) {
      out << "<tr class=\"caller\"><td>" << Escaped(CallerText(caller))
          << "</td><td></td><td></td><td>" << caller.stacks << "</td><td>" << caller.blocks
          << "</td><td>" << caller.bytes << "</td></tr>\n";
    }
  }
  out << "</table>\n";
  WriteMore(groups.sites.size() - shown, "sites", out);
  out << "<h3>Per binary</h3>\n<p>The module of each site's frame.</p>\n<table>\n"
         "<tr><th>Binary</th><th>Sites</th><th>Blocks</th><th>Bytes</th></tr>\n";
  // Written from all groups' totals without a cut, so these sums may be larger than those of the
  // site rows shown above.
  for (const BinaryTotal& total : groups.binaries) {
    out << "<tr><td>" << Escaped(BinaryText(total.binary)) << "</td><td>" << total.sites
        << "</td><td>" << total.blocks << "</td><td>" << total.bytes << "</td></tr>\n";
  }
  out << "</table>\n<h3>Stacks</h3>\n";
  for (size_t i = 0; i < shown; ++i) {
    const SiteGroup& group = groups.sites[i];
    out << "<div class=\"stacks\">\n<h4>" << Escaped(group.site) << "</h4>\n";
    // The group holds indices into the very list that was given to GroupSites. Looking them up in
    // another list, or after a sort, would print the wrong stacks.
    for (const size_t index : group.stacks) {
      const LeakSite& site = sites.sites[index];
      out << "<p>Stack " << site.stackHash << ": " << site.blocks << " blocks, " << site.bytes
          << " bytes, creators " << CreatorsText(site.creators) << "</p>\n<ol start=\"0\">\n";
      for (const std::string& frame : site.frames) out << "<li>" << Escaped(frame) << "</li>\n";
      out << "</ol>\n";
    }
    out << "</div>\n";
  }
  // What the sites cannot account for is said below them, so that their sums are not taken for all
  // that leaked. Counts of 0 are not mentioned.
  if (sites.blocksWithoutStack != 0) {
    out << "<p>Blocks without a stack: " << sites.blocksWithoutStack << ".</p>\n";
  }
  if (sites.droppedStacks != 0) {
    out << "<p>Stacks the allocator's table had no room for: " << sites.droppedStacks << ".</p>\n";
  }
  out << "</section>\n";
}

// What the suppressions took out of the verdict, apart.
void WriteSuppressed(const SuppressedLeaks& suppressed, const LeakSites& sites,
                     const CreatorNames& names, const Origins& origins, std::ostream& out) {
  // `reports` counts the leak reports that held only suppressed leaks. Both tables are left out
  // when empty and are not cut by `top`, so a reader can see all that the rules took away.
  out << "<section>\n<h2>Suppressed leaks</h2>\n<p>By " << Escaped(suppressed.file) << ": "
      << Escaped(Counted(suppressed.blocks, "block", "blocks")) << ", "
      << Escaped(Counted(suppressed.bytes, "byte", "bytes")) << "; "
      << Escaped(Counted(suppressed.reports, "leak report", "leak reports"))
      << " of nothing else. They do not fail the verdict.</p>\n";
  if (!suppressed.totals.empty()) {
    out << "<table>\n<tr>" << origins.Headings()
        << "<th>Creator</th><th>Blocks</th><th>Bytes</th></tr>\n";
    // The key is module, the flag for other creators, and creator, in that order, as
    // Origins::Cells takes them.
    for (const auto& [key, amount] : suppressed.totals) {
      out << "<tr>" << origins.Cells(std::get<0>(key), std::get<1>(key), std::get<2>(key)) << "<td>"
          << CreatorLabel(names, std::get<2>(key)) << "</td><td>" << amount.blocks << "</td><td>"
          << amount.bytes << "</td></tr>\n";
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

// Pointers in the input are null for what was not asked for or not found, and are tested before
// use. References such as the verdict and the sites are always there.
void WriteHtmlReport(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  // From here on `top` is at least 1. The page thus differs from the default in Options, where 0
  // stands for all rows: a page without --top is cut at 20.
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
         "td.name { text-align: left; }\n"
         "tr.site td { font-weight: bold; }\n"
         "tr.caller td:first-child { padding-left: 2em; }\n"
         "div.stacks ol { font-family: monospace; }\n"
         "tr.total td { font-weight: bold; }\n"
         "tr.added td, .incomplete, .fail { color: #a00; }\n"
         ".pass { color: #070; }\n"
         "p.verdict { font-size: 1.4em; font-weight: bold; }\n"
         "details { margin: 0.5em 0; }\n"
         "svg rect { fill: #4a7ab8; }\n"
         "svg text { font: 12px sans-serif; fill: #222; }\n"
      << (HasProfile(input) ? kProfileStyle : "")
      << "</style>\n</head>\n<body>\n<p class=\"verdict "
      << (input.verdict.Passed() ? "pass" : "fail")
      << "\">Verdict: " << Escaped(input.verdict.Text()) << "</p>\n";
  // Follows the verdict line directly; on a pass it adds nothing.
  WriteReasons(input.verdict, out);
  out << "<h1>Leaks</h1>\n<p>" << Escaped(SummaryText(summary)) << ".</p>\n";
  if (!summary.selection.empty()) out << "<p>Selected: " << Escaped(summary.selection) << ".</p>\n";
  // What decides the verdict first: the comparisons, the leak sites, the damaged blocks.
  const Origins origins(summary, input.sites);
  if (input.comparison != nullptr) {
    WriteComparison(*input.comparison, input.siteComparison, input.names, origins, top, out);
  }
  WriteLeakSites(input.sites, top, out);
  if (!summary.integrity.listed.empty()) WriteIntegrity(summary.integrity, input.names, out);
  if (input.faults != nullptr && !input.faults->all.empty()) WriteFaultStacks(*input.faults, out);
  if (!summary.runs.empty()) WriteRuns(summary, top, out);
  // A cap that was reached means that the figures may not be the whole story, so each one is
  // named, in the colour of incomplete input.
  const std::vector<std::string> caps = CapsReached(summary);
  if (!caps.empty()) {
    out << "<p class=\"incomplete\">Caps reached:";
    for (size_t i = 0; i < caps.size(); ++i) out << (i == 0 ? " " : "; ") << Escaped(caps[i]);
    out << ".</p>\n";
  }
  if (summary.ReportCount() > 0) WriteCreatorTotals(summary, input.names, origins, top, out);
  if (!summary.losses.empty()) WriteLosses(summary, top, out);
  // Indices into `summary.reports`, not the reports themselves. A report keeps its number from the
  // log even when smaller ones are left out: index 4 is "Leak report 5" although it may stand
  // first.
  const std::vector<size_t> listed = ReportsListed(summary, top);
  if (!listed.empty()) out << "<section>\n<h2>Leak reports</h2>\n";
  for (const size_t i : listed) {
    WriteLeakReport(summary.reports[i], "Leak report " + std::to_string(i + 1), summary,
                    input.names, top, out);
  }
  // Inside the section, before its closing tag, as is the matching line for the refused frees
  // further down.
  WriteMore(summary.ReportCount() - listed.size(), "leak reports (the largest are shown)", out);
  if (!listed.empty()) out << "</section>\n";
  WriteLiveView(summary, input.names, top, out);
  // The same test as for the styles in the head: a profile section without them would draw its
  // charts in the plain bar colours.
  if (HasProfile(input)) WriteProfileHtml(input, out);
  if (input.suppressed != nullptr)
    WriteSuppressed(*input.suppressed, input.sites, input.names, origins, out);
  // `top` limits the lists of refused frees here, and again the addresses within each list.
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
