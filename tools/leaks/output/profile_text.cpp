/*
 * Writes the heap profiles as plain text tables, and their stacks in folded form. WriteProfileText
 * goes through the profiles one by one, from headline to memory over time, and then through the
 * reports of leaks told apart. The rows come sorted from the profile_tables functions; names from
 * the log pass through Printable before they reach a table or a headline. FlameStacksOf turns a
 * profile into outermost-first stacks, the form both the folded output here and the page's flame
 * graph start from.
 */
#include <algorithm>

#include "profile_tables.h"
#include "report_format.h"
#include "reports.h"
#include "text_escape.h"
#include "text_table.h"

namespace hoardex_leaks {
namespace {

// Frames of the peak's biggest stacks listed under their table.
constexpr size_t kStacksWithFrames = 3;

std::string Number(uint64_t value) { return std::to_string(value); }

// The peak appears twice on purpose: totals.peak is one field, and profile.peak, with its own
// call, bytes and blocks, is the point the stacks' figures belong to. Neither stands in for the
// other.
void WriteHeadline(const HeapProfile& profile, const Summary& summary, std::ostream& out) {
  const ProfileTotals& totals = profile.totals;
  out << "Heap profile of " << Printable(WriterText(summary, profile.origin)) << ", at "
      << MomentText(totals.at) << "; " << Printable(profile.start.source) << " line "
      << profile.start.line << (profile.Complete() ? "" : "; incomplete") << "\n"
      << "  Counts: " << CountsText(totals) << "\n"
      << "  " << totals.now.calls << " calls in " << totals.now.ms << " ms: " << totals.allocations
      << " allocations, " << totals.allocated << " bytes allocated, " << totals.temporary
      << " temporary\n"
      << "  Live now: " << Counted(totals.now.blocks, "block", "blocks") << ", " << totals.now.bytes
      << " bytes; peak " << totals.peak << " bytes (the stacks' figures at call "
      << profile.peak.calls << ": " << profile.peak.bytes << " bytes in "
      << Counted(profile.peak.blocks, "block", "blocks") << ")\n";
}

// The cells of a row must follow the header's order. Without rows the title is left out as well,
// so no empty table appears.
void WriteSites(const char* title, const std::vector<SiteFigures>& rows, size_t top,
                std::ostream& out) {
  if (rows.empty()) return;
  out << title << "\n";
  TextTable table({"Site", "Allocations", "Allocated", "Temporary", "Bytes now", "At peak"}, 1);
  const size_t shown = Shown(rows.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const StackFigures& f = rows[i].figures;
    table.AddRow({Printable(rows[i].site), Number(f.allocations), Number(f.allocated),
                  Number(f.temporary), Number(f.bytes), Number(f.peak)});
  }
  table.Write(out, "  ");
  if (shown < rows.size()) out << "  And " << rows.size() - shown << " more sites\n";
}

void WritePeak(const NamedProfile& named, size_t top, std::ostream& out) {
  const std::vector<StackRow> rows = StacksAtPeak(named);
  if (rows.empty()) return;
  out << "The peak's biggest stacks, most bytes at the peak first:\n";
  TextTable table({"Site", "Stack", "At peak", "Blocks now", "Bytes now", "Allocations"}, 1);
  const size_t shown = Shown(rows.size(), top);
  for (size_t i = 0; i < shown; ++i) {
    const StackFigures& f = rows[i].figures;
    // The stack's id has its own column because several stacks can share a site; it also ties a
    // row to the frames listed below the table.
    table.AddRow(
        {Printable(rows[i].named != nullptr ? rows[i].named->site : "stack " + Number(rows[i].id)),
         Number(rows[i].id), Number(f.peak), Number(f.blocks), Number(f.bytes),
         Number(f.allocations)});
  }
  table.Write(out, "  ");
  // Frames are listed only for rows that the table shows: with `top` 2, two stacks at most. A
  // stack without frames is passed over but still uses up one of the three places.
  for (size_t i = 0; i < std::min(shown, kStacksWithFrames); ++i) {
    if (rows[i].named == nullptr) continue;
    out << "  Stack " << rows[i].id << ":\n";
    // Frames are stored innermost first, so #0 is the innermost; FlameStacksOf reverses the same
    // list.
    for (size_t f = 0; f < rows[i].named->frames.size(); ++f) {
      out << "    #" << f << " " << Printable(rows[i].named->frames[f]) << "\n";
    }
  }
}

// Takes no row limit, unlike the other tables of the profile, so the row for other stacks shows
// whenever there are any.
void WriteBinaries(const NamedProfile& named, std::ostream& out) {
  const std::vector<SiteFigures> rows = BinaryTotals(named);
  if (rows.empty()) return;
  out << "Totals per binary, by the site's module:\n";
  TextTable table({"Binary", "Stacks", "Allocations", "Allocated", "Temporary", "At peak"}, 1);
  for (const SiteFigures& row : rows) {
    const StackFigures& f = row.figures;
    table.AddRow({Printable(row.site), Number(row.stacks), Number(f.allocations),
                  Number(f.allocated), Number(f.temporary), Number(f.peak)});
  }
  table.Write(out, "  ");
}

void WriteSeries(const HeapProfile& profile, std::ostream& out) {
  if (profile.series.empty()) return;
  out << "Memory over time, per creator:\n";
  for (const ProfileSeries& series : profile.series) {
    // The highest point is sought with the final figures included, so a creator still growing at
    // the end has its current bytes considered. The count printed below is that of the stored
    // points alone, since the added one does not follow the interval.
    const std::vector<ProfilePoint> points = SeriesPoints(series, profile.totals);
    const ProfilePoint highest = HighestPoint(points);
    out << "  " << SeriesCreatorText(series.creator) << ": " << series.points.size()
        << " points, one per " << series.interval << " calls; highest " << highest.bytes
        << " bytes in " << Counted(highest.blocks, "block", "blocks") << " at call "
        << highest.calls << "; now " << series.last.bytes << " bytes in "
        << Counted(series.last.blocks, "block", "blocks") << "\n";
  }
  if (profile.seriesNotKept > 0) out << "  And " << profile.seriesNotKept << " more creators\n";
}

// `number` is the report's place in the summary, counted from 1. The first line is left open after
// the colon, and both the early return and the normal path finish it, so a new branch has to write
// its own line end.
void WriteReachability(const NamedReachability& named, size_t number, size_t top,
                       const Summary& summary, std::ostream& out) {
  const LeakReachability& reach = named.report->reachability;
  out << "Leaks told apart, leak report " << number << " ("
      << Printable(WriterText(summary, named.report->origin)) << "):";
  if (reach.noMemory) {
    out << " not told apart, the allocator had no memory for it\n";
    return;
  }
  out << " " << Counted(reach.direct, "direct leak", "direct leaks") << " of " << reach.directBytes
      << " bytes, holding " << Counted(reach.indirect, "indirect block", "indirect blocks")
      << " of " << reach.indirectBytes << " bytes\n";
  // The direct and the indirect table are each left out when empty, and one can appear without the
  // other.
  const std::vector<DirectSite> direct = DirectLeaksBySite(named);
  if (!direct.empty()) {
    out << "Direct leaks first, by site, most bytes with what they hold first:\n";
    TextTable table({"Site", "Direct leaks", "Bytes", "Holds blocks", "Held bytes"}, 1);
    const size_t shown = Shown(direct.size(), top);
    for (size_t i = 0; i < shown; ++i) {
      const LeakReachability::Direct& d = direct[i].direct;
      table.AddRow({Printable(direct[i].site), Number(d.leaks), Number(d.bytes), Number(d.holds),
                    Number(d.heldBytes)});
    }
    table.Write(out, "  ");
  }
  // These blocks are grouped by the stack that allocated them, not by the direct leak that holds
  // them.
  const auto indirect = IndirectBySite(named);
  if (!indirect.empty()) {
    out << "Indirect leaks, by site:\n";
    TextTable table({"Site", "Blocks"}, 1);
    for (size_t i = 0; i < Shown(indirect.size(), top); ++i) {
      table.AddRow({Printable(indirect[i].first), Number(indirect[i].second)});
    }
    table.Write(out, "  ");
  }
}

}  // namespace

// Frames stored as a, b, main come out as main, b, a, and with a writer's frame W as W, main, b,
// a. An empty `writerFrame` adds no frame.
std::vector<FlameStack> FlameStacksOf(const NamedProfile& named, const std::string& writerFrame) {
  std::vector<FlameStack> stacks;
  // Both kinds of stacks begin here, so the writer's frame is outermost for other stacks too.
  const auto begin = [&]() {
    FlameStack stack;
    if (!writerFrame.empty()) stack.frames.push_back(writerFrame);
    return stack;
  };
  for (const auto& [id, figures] : named.profile->stacks) {
    FlameStack stack = begin();
    const auto found = named.stacks.find(id);
    if (found == named.stacks.end()) {
      // A stack without frames becomes a single frame with its id, so its figures still count in
      // the total.
      stack.frames.push_back("stack " + std::to_string(id));
    } else {
      const std::vector<std::string>& frames = found->second.frames;
      stack.frames.insert(stack.frames.end(), frames.rbegin(), frames.rend());
    }
    stack.figures = figures;
    stacks.push_back(std::move(stack));
  }
  // Stacks the profile holds only as a sum get one frame of their own; without it the graph's
  // total would fall short by their figures.
  if (named.profile->otherStacks > 0) {
    FlameStack other = begin();
    other.frames.push_back("other stacks");
    other.figures = named.profile->other;
    stacks.push_back(std::move(other));
  }
  return stacks;
}

// Sections follow a fixed order and end in a blank line. A `top` of 0 means the default; any other
// value is used as it is, without the page's upper bound.
void WriteProfileText(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  const size_t top = input.top == 0 ? kProfileTop : input.top;
  // The notice appears only if there are neither profiles nor reports of leaks; reports alone are
  // still written below.
  if (input.profile == nullptr ||
      (input.profile->profiles.empty() && input.profile->reachability.empty())) {
    out << "Heap profile: none in the input (the allocator writes one with profile=1)\n\n";
    return;
  }
  for (const NamedProfile& named : input.profile->profiles) {
    WriteHeadline(*named.profile, summary, out);
    WriteSites("Hot spots, most allocations first:", SitesByAllocations(named), top, out);
    WritePeak(named, top, out);
    WriteSites("Temporary allocations, most first:", SitesByTemporary(named), top, out);
    WriteBinaries(named, out);
    WriteSeries(*named.profile, out);
    out << "\n";
  }
  if (summary.profilesNotKept > 0) {
    out << "And " << Counted(summary.profilesNotKept, "profile", "profiles")
        << " of further writers, not kept\n\n";
  }
  for (const NamedReachability& named : input.profile->reachability) {
    // The number is found by pointer distance, so `report` must point to an element of
    // summary.reports, and that vector must not have been reallocated since. The element at index
    // 2 is leak report 3.
    const size_t number = static_cast<size_t>(named.report - summary.reports.data()) + 1;
    WriteReachability(named, number, top, summary, out);
    out << "\n";
  }
}

// With more than one profile each stack starts with its writer's name, which keeps equal stacks of
// different writers apart. A single profile gets no such frame. Without a profile nothing is
// written, not even a notice, so the output holds stacks only.
void WriteFoldedProfile(const ReportInput& input, ProfileMeasure measure, std::ostream& out) {
  if (input.profile == nullptr) return;
  const bool several = input.profile->profiles.size() > 1;
  for (const NamedProfile& named : input.profile->profiles) {
    const std::string writer = several ? WriterText(input.summary, named.profile->origin) : "";
    WriteFoldedStacks(FlameStacksOf(named, writer), measure, out);
  }
}

}  // namespace hoardex_leaks
