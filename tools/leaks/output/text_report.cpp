/*
 * Prints the gathered summary as plain text, one section after another, to a single stream.
 * WriteTextReport decides the order and which sections appear, and leaves out those with nothing
 * to say; the helpers each print one section from the same ReportInput and keep no state between
 * calls. Sections with a table fill a TextTable, have it fitted to `width`, and end with a blank
 * line of their own. Long lists are cut to `top` rows, and WriteMore then tells the reader how
 * many were left out. Names, sources and stack frames pass through Printable before they reach the
 * stream.
 */
#include <algorithm>

#include "report_format.h"
#include "reports.h"
#include "text_escape.h"
#include "text_table.h"

namespace hoardex_leaks {
namespace {

// The hex form stays in front of the name, so two creators with the same name can still be told
// apart.
std::string CreatorCell(const CreatorNames& names, uint32_t creator) {
  const std::string& name = names.NameOf(creator);
  return name.empty() ? CreatorHex(creator) : CreatorHex(creator) + " " + Printable(name);
}

// The row for the other creators stands for several at once, so its creator field is not looked
// at.
std::string TotalCreatorCell(const CreatorNames& names, const CreatorTotal& total) {
  return total.other ? std::string("other creators") : CreatorCell(names, total.creator);
}

std::string PlaceText(const LinePlace& place) {
  return Printable(place.source) + " line " + std::to_string(place.line);
}

// The line under a table cut to --top rows.
void WriteMore(size_t more, const char* one, const char* many, size_t top, std::ostream& out) {
  // `more` is unsigned, so callers must pass the full count less the rows shown, in that order.
  // With --top 0 all rows are shown, the difference is 0 and no line appears.
  if (more > 0) out << "  and " << Counted(more, one, many) << " more (--top " << top << ")\n";
}

// `title`: "Leak report 1 of 2", "Checkpoint report 1 of 1 since mark 3".
void WriteLeakReport(const LeakReport& report, const std::string& title, const ReportInput& input,
                     std::ostream& out) {
  out << title << ": " << WriterText(input.summary, report.origin) << "; "
      << PlaceText(report.start) << "\n";
  // An incomplete report is still printed in full; this line warns that its figures may not be the
  // whole story.
  const std::vector<std::string> problems = report.Problems();
  if (!problems.empty()) {
    out << "  INCOMPLETE:";
    for (size_t i = 0; i < problems.size(); ++i) out << (i == 0 ? " " : "; ") << problems[i];
    out << "\n";
  }
  TextTable table({"Creator", "Blocks", "Bytes", "Smallest", "Largest"}, 1);
  const auto creators = CreatorsByBytes(report);
  const size_t shown = Shown(creators.size(), input.top);
  for (size_t i = 0; i < shown; ++i) {
    const CreatorTally& tally = *creators[i].second;
    table.AddRow({CreatorCell(input.names, creators[i].first), std::to_string(tally.blocks),
                  std::to_string(tally.bytes), std::to_string(tally.smallest),
                  std::to_string(tally.largest)});
  }
  // Added after the cut, so it does not count against --top: with a top of 5, a table can hold
  // five creators, this row and the total.
  const CreatorTally& other = report.otherCreators;
  if (other.blocks > 0) {
    table.AddRow({"other creators", std::to_string(other.blocks), std::to_string(other.bytes),
                  std::to_string(other.smallest), std::to_string(other.largest)});
  }
  // Taken from the report and not from the rows above, so it covers the creators that --top left
  // out. The visible rows can therefore add up to less.
  const CreatorTally total = report.Total();
  // With no blocks there is no smallest or largest one, so a dash stands there and not a number
  // that looks like a size.
  table.AddRow({"Total", std::to_string(total.blocks), std::to_string(total.bytes),
                total.blocks == 0 ? "-" : std::to_string(total.smallest),
                total.blocks == 0 ? "-" : std::to_string(total.largest)});
  table.Write(out, "  ", input.width);
  WriteMore(creators.size() - shown, "creator", "creators", input.top, out);
  out << "\n";
}

// `number` counts from 1, as it is printed; the caller adds one to its index.
void WriteStatistics(const StatisticsTable& table, size_t number, size_t count,
                     const ReportInput& input, std::ostream& out) {
  out << "Statistics " << number << " of " << count << ": "
      << WriterText(input.summary, table.origin) << "; " << PlaceText(table.start) << "\n";
  // Rows that were left unlisted still count as present. With 3 rows, 2 not listed and a stated
  // count of 6, the line says 5 rows for a stated creator count of 6.
  if (!table.Complete()) {
    out << "  INCOMPLETE: " << table.rows.size() + table.rowsNotListed
        << " rows for a stated creator count of " << table.statedCount << "\n";
  }
  // The first row decides the columns for the whole table. The test for an empty table must come
  // first, since front() of an empty vector is undefined.
  const bool full = !table.rows.empty() && table.rows.front().full;
  std::vector<std::string> headings = {"Creator", "Blocks", "Bytes"};
  if (full) {
    for (const char* heading : {"Peak bytes", "Allocations", "Allocated bytes", "Refused frees"}) {
      headings.emplace_back(heading);
    }
  }
  TextTable rows(headings, 1);
  for (const StatisticsRow& row : table.rows) {
    std::vector<std::string> cells = {CreatorCell(input.names, row.creator),
                                      std::to_string(row.blocks), std::to_string(row.bytes)};
    if (full) {
      // The order must follow the headings added above, as nothing else ties a figure to its
      // column. The four fields need one common type for the braced list to compile.
      for (const uint64_t figure :
           {row.peakBytes, row.allocations, row.allocatedBytes, row.refusedFrees}) {
        cells.push_back(std::to_string(figure));
      }
    }
    rows.AddRow(cells);
  }
  rows.Write(out, "  ", input.width);
  // Tests whether the table gave this figure at all, not whether it is above zero.
  if (table.unknownRefused) {
    out << "  Refused frees of unknown blocks: " << *table.unknownRefused << "\n";
  }
  out << "\n";
}

void WriteIntegrity(const IntegrityProblems& problems, const ReportInput& input,
                    std::ostream& out) {
  out << "Heap integrity: " << Counted(problems.damaged, "damaged block", "damaged blocks") << ", "
      << Counted(problems.freedTwice, "block freed twice", "blocks freed twice") << "\n";
  TextTable table({"Problem", "Creator", "Address", "Side", "Found", "Line", "Size", "Changed"}, 6);
  for (const IntegrityProblem& problem : problems.listed) {
    // The bytes found and the count of changed bytes describe damage, so a block freed twice shows
    // dashes in those columns.
    const bool damaged = problem.Damaged();
    table.AddRow({ProblemName(problem), CreatorCell(input.names, problem.creator), problem.address,
                  problem.side.empty() ? "-" : problem.side, damaged ? problem.found : "-",
                  Printable(problem.place.source) + ":" + std::to_string(problem.place.line),
                  std::to_string(problem.size), damaged ? std::to_string(problem.changed) : "-"});
  }
  table.Write(out, "  ", input.width);
  // This table is not cut to --top. Its limit is the number of problems kept, so a larger --top
  // would not bring the others back.
  if (problems.unlisted > 0) {
    out << "  and " << problems.unlisted << " more not listed (only the first "
        << IntegrityProblems::kListedProblems << " are kept)\n";
  }
  out << "\n";
}

// Each fault that came with stacks: what it was, where the log says it, and its stacks.
void WriteFaultStacks(const ReportInput& input, std::ostream& out) {
  out << "Faults with their stacks:\n";
  for (const NamedFault& fault : input.faults->all) {
    out << "  " << Printable(fault.title) << "; " << PlaceText(*fault.place) << "\n";
    for (const FaultStack& stack : fault.stacks) {
      out << "    " << Printable(stack.label) << ":\n";
      for (size_t i = 0; i < stack.named.frames.size(); ++i) {
        out << "      #" << i << " " << Printable(stack.named.frames[i]) << "\n";
      }
    }
  }
  out << "\n";
}

// The checkpoint reports, the statistics tables and the heap's integrity.
void WriteLiveView(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  // Checkpoint reports are all printed, whatever --top says; the option limits just the rows
  // inside each. The mark is read without a test, so every report in this list must have one.
  for (size_t i = 0; i < summary.checkpoints.size(); ++i) {
    const LeakReport& report = summary.checkpoints[i];
    WriteLeakReport(report,
                    "Checkpoint report " + std::to_string(i + 1) + " of " +
                        std::to_string(summary.checkpoints.size()) + " since mark " +
                        std::to_string(*report.checkpointMark),
                    input, out);
  }
  for (size_t i = 0; i < summary.statistics.size(); ++i) {
    WriteStatistics(summary.statistics[i], i + 1, summary.statistics.size(), input, out);
  }
  // Without this test a heap with no listed problem would get a heading and an empty table.
  if (!summary.integrity.listed.empty()) WriteIntegrity(summary.integrity, input, out);
  if (input.faults != nullptr && !input.faults->all.empty()) WriteFaultStacks(input, out);
}

void WriteCreatorTotals(const ReportInput& input, std::ostream& out) {
  const std::vector<CreatorTotal> totals = CreatorTotals(input.summary);
  out << "All " << input.summary.ReportCount() << " leak reports together:\n";
  TextTable table({"Module", "Creator", "Reports", "Blocks", "Bytes", "Smallest", "Largest"}, 2);
  // These are pointers to the rows of `totals`, which must stay alive and unchanged until the
  // table is filled. The two sizes also give the count for WriteMore.
  const std::vector<const CreatorTotal*> shown = TotalsShown(totals, input.top);
  for (const CreatorTotal* row : shown) {
    const CreatorTotal& total = *row;
    table.AddRow({std::to_string(total.module), TotalCreatorCell(input.names, total),
                  std::to_string(total.reports), std::to_string(total.tally.blocks),
                  std::to_string(total.tally.bytes), std::to_string(total.tally.smallest),
                  std::to_string(total.tally.largest)});
  }
  table.Write(out, "  ", input.width);
  WriteMore(totals.size() - shown.size(), "creator", "creators", input.top, out);
  out << "\n";
}

void WriteRuns(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  // Entry i of the totals belongs to run i of the summary; the loop joins the two by index and
  // takes some columns from each.
  const std::vector<RunTotals> runs = TotalsPerRun(summary);
  out << "Runs:\n";
  TextTable table({"Process", "Run", "Lines", "Reports", "Incomplete", "Blocks", "Bytes",
                   "Refused frees", "Failed allocations", "Lost lines"},
                  0);
  for (size_t i = 0; i < runs.size(); ++i) {
    const ProcessRun& run = summary.runs[i];
    const RunTotals& totals = runs[i];
    // A run whose process is not known shows a dash, and its ordinal then has to tell it from
    // others.
    table.AddRow({run.process ? std::to_string(*run.process) : "-", std::to_string(run.ordinal),
                  std::to_string(run.lines), std::to_string(totals.reports),
                  std::to_string(totals.incomplete), std::to_string(totals.leaked.blocks),
                  std::to_string(totals.leaked.bytes), std::to_string(totals.refused),
                  std::to_string(run.allocationFailures), std::to_string(run.lostLines)});
  }
  table.Write(out, "  ", input.width);
  out << "\n";
}

// `run` must be the one that `refusals.run` points to, since the heading takes the process from it
// and the module from the refusals.
void WriteRefusedFrees(const RefusedFrees& refusals, const ReportInput& input,
                       const ProcessRun& run, std::ostream& out) {
  out << "Refused frees of " << RunText(run.process, run.ordinal) << ", module " << refusals.module
      << ": " << refusals.count << "\n";
  TextTable table({"Address", "Times"}, 1);
  const auto addresses = AddressesShown(refusals, input.top);
  for (const auto& [address, times] : addresses) table.AddRow({address, std::to_string(times)});
  table.Write(out, "  ", input.width);
  // Two different gaps are reported here: addresses that are kept but cut by --top, and below them
  // those that were not kept at all, which no --top can show.
  WriteMore(refusals.addresses.size() - addresses.size(), "address", "addresses", input.top, out);
  if (refusals.unlisted > 0) {
    out << "  and " << Counted(refusals.unlisted, "more at an address", "more at addresses")
        << " not kept (only the first " << RefusedFrees::kListedAddresses
        << " addresses of a process and module, " << RefusedFrees::kKeptAddresses
        << " of all, are kept)\n";
  }
  out << "\n";
}

void WriteLosses(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  out << "Lost lines (the log helper's line numbers show a gap):\n";
  const size_t shown = Shown(summary.losses.size(), input.top);
  for (size_t i = 0; i < shown; ++i) {
    const LineLoss& loss = summary.losses[i];
    const ProcessRun& run = summary.runs[loss.run];
    // One is taken off first because the first missing line is itself part of the count: 3 lines
    // from number 10 end at 12. The cast keeps the sum within 32 bits, so 2 lines from 4294967295
    // end at 0, which the signed output below shows as -1 to 0.
    const uint32_t lastMissing = static_cast<uint32_t>(loss.firstMissing + (loss.lines - 1));
    out << "  " << RunText(run.process, run.ordinal) << ", module " << loss.module << ": "
        << Counted(loss.lines, "line", "lines") << " (numbers "
        << static_cast<int32_t>(loss.firstMissing) << " to " << static_cast<int32_t>(lastMissing)
        << "), ";
    // The line before the gap may not be known, and then just the one after it is named.
    if (loss.after) out << "after " << PlaceText(*loss.after) << ", ";
    out << "before " << PlaceText(loss.at) << "\n";
  }
  WriteMore(summary.losses.size() - shown, "loss", "losses", input.top, out);
  // Losses beyond those kept have no entry to print, so their number is given apart from the ones
  // that --top cut.
  if (summary.unlistedLosses > 0) {
    out << "  and " << Counted(summary.unlistedLosses, "loss", "losses")
        << " more in the input, not listed (the lost lines above count them)\n";
  }
  out << "\n";
}

void WriteComparison(const Comparison& comparison, const ReportInput& input, std::ostream& out) {
  out << "Compared with " << Printable(comparison.baseline)
      << " (all reports of a module together):";
  // The heading is still without its line end here, so that "no change" can follow on the same
  // line; the other branch ends it before the table.
  if (comparison.changes.empty()) {
    out << " no change\n";
  } else {
    out << "\n";
    TextTable table({"Module", "Creator", "Blocks before", "Blocks now", "Change", "Bytes before",
                     "Bytes now", "Change"},
                    2);
    const size_t shown = Shown(comparison.changes.size(), input.top);
    for (size_t i = 0; i < shown; ++i) {
      // Difference takes the earlier value first, as the columns do. The two columns headed
      // "Change" belong to the blocks and to the bytes before them.
      const LeakChange& change = comparison.changes[i];
      table.AddRow({std::to_string(change.module),
                    change.other ? "other creators" : CreatorCell(input.names, change.creator),
                    std::to_string(change.before.blocks), std::to_string(change.now.blocks),
                    Difference(change.before.blocks, change.now.blocks),
                    std::to_string(change.before.bytes), std::to_string(change.now.bytes),
                    Difference(change.before.bytes, change.now.bytes)});
    }
    table.Write(out, "  ", input.width);
    WriteMore(comparison.changes.size() - shown, "change", "changes", input.top, out);
  }
  // Printed also when nothing changed, because a baseline that lacks leaks can make old ones look
  // new.
  if (!comparison.baselineComplete) {
    out << "  The baseline was made from an incomplete input: it may lack leaks.\n";
  }
  out << "\n";
}

// Everything goes on one line, each note joined by a semicolon. A source that ends in a cut line
// is named, while lines that are too long are only counted.
void WriteInputNotes(const InputNotes& notes, std::ostream& out) {
  out << "Input: " << Counted(notes.lines, "line", "lines");
  for (const std::string& source : notes.cutLastLines) {
    out << "; " << Printable(source) << " ends in a cut line, skipped";
  }
  if (notes.longLines > 0) {
    out << "; " << Counted(notes.longLines, "line", "lines") << " longer than " << kLongestLine
        << " characters skipped";
  }
  out << "\n";
}

}  // namespace

void WriteTextReport(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  out << "Verdict: " << Printable(input.verdict.Text()) << "\n";
  if (!summary.selection.empty()) out << "Selected: " << summary.selection << "\n";
  out << "\n";
  if (input.comparison != nullptr) WriteComparison(*input.comparison, input, out);
  // Tested apart from the comparison above: a baseline without leak keys gives that one but not
  // this one.
  if (input.siteComparison != nullptr)
    WriteSiteComparisonText(*input.siteComparison, out, input.width);
  // With a single run the table would add little to the reports below, and the same goes for the
  // totals of a single leak report.
  if (summary.runs.size() > 1) WriteRuns(input, out);
  const uint64_t reports = summary.ReportCount();
  if (reports > 1) WriteCreatorTotals(input, out);
  const std::vector<size_t> listed = ReportsListed(summary, input.top);
  for (const size_t i : listed) {
    // The number comes from the report's place in the summary, not from its place among those
    // listed. If the first and third of 3 reports are listed, they are titled 1 of 3 and 3 of 3.
    WriteLeakReport(summary.reports[i],
                    "Leak report " + std::to_string(i + 1) + " of " + std::to_string(reports),
                    input, out);
  }
  // `reports` is the full count, so with 5 reports and 2 listed the line speaks of 3 more.
  if (listed.size() < reports) {
    out << "And " << Counted(reports - listed.size(), "leak report", "leak reports")
        << " more, in the tables above but not listed (--top " << input.top;
    // Where reports were folded, their details are gone, and the reader is told so because a
    // larger --top would not show them.
    if (!summary.folded.empty()) {
      out << "; the details of only the largest are kept";
    }
    out << ")\n\n";
  }
  WriteLiveView(input, out);
  WriteLeakSitesText(input.sites, out, input.width);
  if (input.profileView) WriteProfileText(input, out);
  if (input.suppressed != nullptr) {
    WriteSuppressedText(*input.suppressed, input.sites, input.names, out, input.width);
  }
  for (const RefusedFrees& refusals : summary.refusedFrees) {
    // The index stored with each group of refusals leads back to its run, so summary.runs must
    // keep the order it had when the groups were made.
    WriteRefusedFrees(refusals, input, summary.runs[refusals.run], out);
  }
  if (!summary.losses.empty()) WriteLosses(input, out);
  const std::vector<std::string> caps = CapsReached(summary);
  if (!caps.empty()) {
    out << "Caps reached:";
    for (size_t i = 0; i < caps.size(); ++i) out << (i == 0 ? " " : "; ") << caps[i];
    out << "\n";
  }
  // Unlike the table sections this ends without a blank line, so the input notes and the summary
  // stand together as the last lines.
  WriteInputNotes(summary.notes, out);
  out << "Summary: " << SummaryText(summary);
  if (input.suppressed != nullptr) out << "; " << SuppressedText(*input.suppressed);
  out << "\n";
}

}  // namespace hoardex_leaks
