/*
 * Writes the heap profile sections of an HTML page. WriteProfileHtml orders the profiles by peak,
 * bounds the row count and hands both down; WriteProfile then puts together the flame graph,
 * charts and tables of one profile, and WriteReachability does the same for a report of leaks told
 * apart. Rows arrive already sorted from the profile_tables functions, so the writers here only
 * cut them and let WriteMore tell how many were left out. Names from the log are escaped where
 * they are written.
 */
#include <algorithm>

#include "markup_text.h"
#include "memory_chart.h"
#include "profile_tables.h"
#include "report_format.h"
#include "reports.h"

namespace hoardex_leaks {
namespace {

// The page's bounds, whatever the log holds: the profiles with the highest peaks, each
// with one flame graph (FlameLimits), the creators with the highest series, and the
// tables' rows.
constexpr size_t kPageProfiles = 4;
constexpr size_t kChartedCreators = 8;
constexpr size_t kPageRows = 20;
// Counted in bytes of the raw text, before escaping makes it longer.
constexpr size_t kLongestSite = 300;

// The order matters: shortening after escaping could leave half an entity in the cell.
std::string Cell(const std::string& text) {
  return "<td>" + MarkupEscaped(ShortenedText(text, kLongestSite)) + "</td>";
}

// The values must come in the order of the caller's header row; nothing checks that they match.
std::string Cells(std::initializer_list<uint64_t> values) {
  std::string cells;
  for (const uint64_t value : values) cells += "<td>" + std::to_string(value) + "</td>";
  return cells;
}

// `more` is unsigned, so callers must subtract a count no larger than the total, or it wraps to a
// huge number.
void WriteMore(size_t more, const char* one, const char* many, std::ostream& out) {
  if (more > 0)
    out << "<p>And " << more << " more " << (more == 1 ? one : many) << ", not shown.</p>\n";
}

// `title` is written as it stands, so it has to be fixed text without markup characters. An empty
// table leaves out its heading too.
void WriteSiteTable(const char* title, const std::vector<SiteFigures>& rows, size_t top,
                    std::ostream& out) {
  if (rows.empty()) return;
  out << "<h3>" << title
      << "</h3>\n<table>\n<tr><th>Site</th><th>Allocations</th>"
         "<th>Allocated</th><th>Temporary</th><th>Bytes now</th><th>At peak</th></tr>\n";
  const size_t shown = Shown(rows.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const StackFigures& f = rows[i].figures;
    out << "<tr>" << Cell(rows[i].site)
        << Cells({f.allocations, f.allocated, f.temporary, f.bytes, f.peak}) << "</tr>\n";
  }
  out << "</table>\n";
  WriteMore(rows.size() - shown, "site", "sites", out);
}

// The writer's frame stays empty because the graph holds a single profile, whose section already
// names the writer.
void WriteFlame(const NamedProfile& named, size_t index, std::ostream& out) {
  FlameTree tree;
  for (const FlameStack& stack : FlameStacksOf(named, "")) tree.Add(stack);
  // The first node's figures are read as the totals of the whole tree; they decide the measure.
  // Without bytes at the peak, widths show allocated bytes instead, and if the chosen measure is
  // zero there is no width to share out, so the figure is dropped.
  const StackFigures& all = tree.nodes().front().figures;
  const ProfileMeasure measure =
      all.peak > 0 ? ProfileMeasure::kPeakBytes : ProfileMeasure::kAllocatedBytes;
  if (Measured(all, measure) == 0) return;
  const std::string label = std::string("Flame graph of the stacks by ") + MeasureText(measure);
  out << "<figure id=\"flame-" << index << "\">\n<figcaption>" << MarkupEscaped(label)
      << ": the outermost frame at the bottom, each frame as wide as its share; its title "
         "tells its function, line and figures.</figcaption>\n";
  WriteFlameGraph(tree, measure, label, out);
  out << "</figure>\n";
}

void WriteCharts(const HeapProfile& profile, size_t index, std::ostream& out) {
  if (profile.series.empty()) return;
  // Each pair holds a series' highest point and a pointer into profile.series, so sorting moves no
  // series. The pointers hold because the profile is const here.
  std::vector<std::pair<ProfilePoint, const ProfileSeries*>> series;
  for (const ProfileSeries& one : profile.series) {
    series.push_back({HighestPoint(SeriesPoints(one, profile.totals)), &one});
  }
  // Creators with equal highest points keep the profile's order.
  std::stable_sort(series.begin(), series.end(),
                   [](const auto& a, const auto& b) { return a.first.bytes > b.first.bytes; });
  out << "<h3>Memory over time</h3>\n<p>Live bytes per creator along the allocator's calls; "
         "the dot marks the highest point.</p>\n";
  const size_t shown = std::min(series.size(), kChartedCreators);
  for (size_t i = 0; i < shown; ++i) {
    const ProfileSeries& one = *series[i].second;
    const std::string label = "Live bytes of creator " + SeriesCreatorText(one.creator) +
                              " over time, highest " + std::to_string(series[i].first.bytes) +
                              " bytes at call " + std::to_string(series[i].first.calls);
    // The ids join the profile's index, from 1, and the chart's, from 0: the first chart of the
    // second profile is chart-2-0.
    out << "<figure class=\"over-time\" id=\"chart-" << index << "-" << i << "\">\n<figcaption>"
        << MarkupEscaped(label) << "</figcaption>\n";
    // The label goes in unescaped, since WriteMemoryChart escapes it itself; escaping here would
    // do it twice.
    WriteMemoryChart(SeriesPoints(one, profile.totals), label, out);
    out << "</figure>\n";
  }
  // Adds the creators cut here to those the profile never kept: 10 series with 2 not kept give 10
  // - 8 + 2 = 4 more.
  WriteMore(series.size() - shown + profile.seriesNotKept, "creator", "creators", out);
}

void WriteBinaries(const NamedProfile& named, size_t top, std::ostream& out) {
  const std::vector<SiteFigures> rows = BinaryTotals(named);
  if (rows.empty()) return;
  out << "<h3>Totals per binary</h3>\n<p>By the module of each stack's site.</p>\n<table>\n"
         "<tr><th>Binary</th><th>Stacks</th><th>Allocations</th><th>Allocated</th>"
         "<th>Temporary</th><th>Bytes now</th><th>At peak</th></tr>\n";
  const size_t shown = Shown(rows.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const StackFigures& f = rows[i].figures;
    // The name is read from `site`, since the row for other stacks leaves `binary` empty.
    out << "<tr>" << Cell(rows[i].site)
        << Cells({rows[i].stacks, f.allocations, f.allocated, f.temporary, f.bytes, f.peak})
        << "</tr>\n";
  }
  out << "</table>\n";
  WriteMore(rows.size() - shown, "binary", "binaries", out);
}

// `index` ends up in the ids of the flame graph and the charts, so it must differ for each profile
// on the page.
void WriteProfile(const NamedProfile& named, size_t index, size_t top, const Summary& summary,
                  std::ostream& out) {
  const HeapProfile& profile = *named.profile;
  const ProfileTotals& totals = profile.totals;
  out << "<section>\n<h2>Heap profile of " << MarkupEscaped(WriterText(summary, profile.origin))
      << "</h2>\n<p>At " << MomentText(totals.at) << (profile.Complete() ? "" : "; incomplete")
      << ". Counts: " << MarkupEscaped(CountsText(totals)) << ". " << totals.allocations
      << " allocations, " << totals.allocated << " bytes allocated, " << totals.temporary
      << " temporary; live now " << totals.now.blocks << " blocks, " << totals.now.bytes
      << " bytes; peak " << totals.peak << " bytes.</p>\n";
  WriteFlame(named, index, out);
  WriteCharts(profile, index, out);
  WriteBinaries(named, top, out);
  WriteSiteTable("Hot spots, most allocations first", SitesByAllocations(named), top, out);
  // Puts single stacks into the shape WriteSiteTable takes. Each row is one stack, so a site can
  // appear several times here, unlike in the two tables made per site.
  std::vector<SiteFigures> peak;
  for (const StackRow& row : StacksAtPeak(named)) {
    peak.push_back({row.named != nullptr ? row.named->site : "stack " + std::to_string(row.id), "",
                    row.figures, 1});
  }
  WriteSiteTable("The peak's biggest stacks", peak, top, out);
  WriteSiteTable("Temporary allocations, most first", SitesByTemporary(named), top, out);
  out << "</section>\n";
}

void WriteReachability(const NamedReachability& named, size_t top, const Summary& summary,
                       std::ostream& out) {
  const LeakReachability& reach = named.report->reachability;
  out << "<section>\n<h2>Leaks told apart: "
      << MarkupEscaped(WriterText(summary, named.report->origin)) << "</h2>\n";
  if (reach.noMemory) {
    // The section is closed here as well, because the early return skips the closing tag at the
    // end.
    out << "<p>Not told apart: the allocator had no memory for it.</p>\n</section>\n";
    return;
  }
  out << "<p>" << reach.direct << " direct leaks of " << reach.directBytes << " bytes, holding "
      << reach.indirect << " indirect blocks of " << reach.indirectBytes << " bytes.</p>\n"
      << "<table>\n<tr><th>Site</th><th>Direct leaks</th><th>Bytes</th><th>Holds blocks</th>"
         "<th>Held bytes</th></tr>\n";
  const std::vector<DirectSite> rows = DirectLeaksBySite(named);
  const size_t shown = Shown(rows.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const LeakReachability::Direct& d = rows[i].direct;
    out << "<tr>" << Cell(rows[i].site) << Cells({d.leaks, d.bytes, d.holds, d.heldBytes})
        << "</tr>\n";
  }
  out << "</table>\n";
  WriteMore(rows.size() - shown, "site", "sites", out);
  out << "</section>\n";
}

}  // namespace

// The page has a fixed bound on profiles and rows whatever the input holds. Without a profile it
// writes nothing, not even a heading.
void WriteProfileHtml(const ReportInput& input, std::ostream& out) {
  if (input.profile == nullptr) return;
  // A `top` of 0 means the default of 20 rows; 5 gives 5, and 50 is held down to 20.
  const size_t top = input.top == 0 ? kPageRows : std::min(input.top, kPageRows);
  // Pointers are sorted in place of profiles, which leaves the const input in its order and copies
  // nothing.
  std::vector<const NamedProfile*> profiles;
  for (const NamedProfile& named : input.profile->profiles) profiles.push_back(&named);
  std::stable_sort(profiles.begin(), profiles.end(), [](const auto* a, const auto* b) {
    return a->profile->totals.peak > b->profile->totals.peak;
  });
  const size_t shown = std::min(profiles.size(), kPageProfiles);
  for (size_t i = 0; i < shown; ++i) WriteProfile(*profiles[i], i + 1, top, input.summary, out);
  // With 6 profiles at hand and 1 not kept, 6 - 4 + 1 = 3 are told as not shown.
  WriteMore(profiles.size() - shown + input.summary.profilesNotKept,
            "heap profile (the highest peaks are shown)",
            "heap profiles (the highest peaks are shown)", out);
  // Reports of leaks are taken in input order, with the same limit as profiles but no sorting.
  const size_t reports = std::min(input.profile->reachability.size(), kPageProfiles);
  for (size_t i = 0; i < reports; ++i) {
    WriteReachability(input.profile->reachability[i], top, input.summary, out);
  }
  WriteMore(input.profile->reachability.size() - reports, "report of leaks told apart",
            "reports of leaks told apart", out);
}

}  // namespace hoardex_leaks
