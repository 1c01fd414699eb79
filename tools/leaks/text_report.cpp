#include "report_format.h"
#include "reports.h"
#include "text_table.h"

namespace hoardex_leaks {
namespace {

std::string CreatorCell(const CreatorNames& names, uint32_t creator) {
  const std::string& name = names.NameOf(creator);
  return name.empty() ? CreatorHex(creator) : CreatorHex(creator) + " " + name;
}

// "+2", "-12", "+0".
std::string Difference(uint64_t before, uint64_t now) {
  return now >= before ? "+" + std::to_string(now - before) : "-" + std::to_string(before - now);
}

// `title`: "Leak report 1 of 2", "Checkpoint report 1 of 1 since mark 3".
void WriteLeakReport(const LeakReport& report, const std::string& title, const CreatorNames& names,
                     std::ostream& out) {
  out << title << ": " << OriginText(report.origin) << "; " << report.start.source << " line "
      << report.start.line << "\n";
  const std::vector<std::string> problems = report.Problems();
  if (!problems.empty()) {
    out << "  INCOMPLETE:";
    for (size_t i = 0; i < problems.size(); ++i) out << (i == 0 ? " " : "; ") << problems[i];
    out << "\n";
  }
  TextTable table({"Creator", "Blocks", "Bytes", "Smallest", "Largest"}, 1);
  for (const auto& [creator, tally] : CreatorsByBytes(report)) {
    table.AddRow({CreatorCell(names, creator), std::to_string(tally->blocks),
                  std::to_string(tally->bytes), std::to_string(tally->smallest),
                  std::to_string(tally->largest)});
  }
  const CreatorTally total = report.Total();
  table.AddRow({"Total", std::to_string(total.blocks), std::to_string(total.bytes),
                total.blocks == 0 ? "-" : std::to_string(total.smallest),
                total.blocks == 0 ? "-" : std::to_string(total.largest)});
  table.Write(out, "  ");
  out << "\n";
}

void WriteStatistics(const StatisticsTable& table, size_t number, size_t count,
                     const CreatorNames& names, std::ostream& out) {
  out << "Statistics " << number << " of " << count << ": " << OriginText(table.origin) << "; "
      << table.start.source << " line " << table.start.line << "\n";
  if (!table.Complete()) {
    out << "  INCOMPLETE: " << table.rows.size() << " rows for a stated creator count of "
        << table.statedCount << "\n";
  }
  const bool full = !table.rows.empty() && table.rows.front().full;
  std::vector<std::string> headings = {"Creator", "Blocks", "Bytes"};
  if (full) {
    for (const char* heading : {"Peak bytes", "Allocations", "Allocated bytes", "Refused frees"}) {
      headings.emplace_back(heading);
    }
  }
  TextTable rows(headings, 1);
  for (const StatisticsRow& row : table.rows) {
    std::vector<std::string> cells = {CreatorCell(names, row.creator), std::to_string(row.blocks),
                                      std::to_string(row.bytes)};
    if (full) {
      for (const uint64_t figure :
           {row.peakBytes, row.allocations, row.allocatedBytes, row.refusedFrees}) {
        cells.push_back(std::to_string(figure));
      }
    }
    rows.AddRow(cells);
  }
  rows.Write(out, "  ");
  if (table.unknownRefused) {
    out << "  Refused frees of unknown blocks: " << *table.unknownRefused << "\n";
  }
  out << "\n";
}

void WriteIntegrity(const IntegrityProblems& problems, const CreatorNames& names,
                    std::ostream& out) {
  if (problems.listed.empty()) return;
  out << "Heap integrity: " << Counted(problems.damaged, "damaged block", "damaged blocks") << ", "
      << Counted(problems.freedTwice, "block freed twice", "blocks freed twice") << "\n";
  TextTable table({"Problem", "Creator", "Address", "Side", "Found", "Line", "Size", "Changed"}, 6);
  for (const IntegrityProblem& problem : problems.listed) {
    const bool damaged = problem.Damaged();
    table.AddRow({ProblemName(problem), CreatorCell(names, problem.creator), problem.address,
                  problem.side.empty() ? "-" : problem.side, damaged ? problem.found : "-",
                  problem.place.source + ":" + std::to_string(problem.place.line),
                  std::to_string(problem.size), damaged ? std::to_string(problem.changed) : "-"});
  }
  table.Write(out, "  ");
  if (problems.unlisted > 0) {
    out << "  and " << problems.unlisted << " more not listed (only the first "
        << IntegrityProblems::kListedProblems << " are kept)\n";
  }
  out << "\n";
}

void WriteRefusedFrees(const RefusedFrees& refusals, std::ostream& out) {
  out << "Refused frees of " << OriginText(refusals.process, refusals.module) << ": "
      << refusals.count << "\n";
  TextTable table({"Address", "Times"}, 1);
  for (const auto& [address, times] : refusals.addresses) {
    table.AddRow({address, std::to_string(times)});
  }
  table.Write(out, "  ");
  if (refusals.unlisted > 0) {
    out << "  and " << Counted(refusals.unlisted, "more at an address", "more at addresses")
        << " not listed (only the first " << RefusedFrees::kListedAddresses
        << " addresses are kept)\n";
  }
  out << "\n";
}

void WriteComparison(const Comparison& comparison, const CreatorNames& names, std::ostream& out) {
  out << "Compared with " << comparison.baseline << " (all reports of a module together):";
  if (comparison.changes.empty()) {
    out << " no change\n";
  } else {
    out << "\n";
    TextTable table({"Module", "Creator", "Blocks before", "Blocks now", "Change", "Bytes before",
                     "Bytes now", "Change"},
                    2);
    for (const LeakChange& change : comparison.changes) {
      table.AddRow({std::to_string(change.module), CreatorCell(names, change.creator),
                    std::to_string(change.before.blocks), std::to_string(change.now.blocks),
                    Difference(change.before.blocks, change.now.blocks),
                    std::to_string(change.before.bytes), std::to_string(change.now.bytes),
                    Difference(change.before.bytes, change.now.bytes)});
    }
    table.Write(out, "  ");
  }
  if (comparison.anyIncomplete) {
    out << "  An incomplete report cannot show that no leak was added.\n";
  }
  out << "\n";
}

void WriteInputNotes(const InputNotes& notes, std::ostream& out) {
  out << "Input: " << Counted(notes.lines, "line", "lines");
  for (const std::string& source : notes.cutLastLines) {
    out << "; " << source << " ends in a cut line, skipped";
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
  for (size_t i = 0; i < summary.reports.size(); ++i) {
    WriteLeakReport(
        summary.reports[i],
        "Leak report " + std::to_string(i + 1) + " of " + std::to_string(summary.reports.size()),
        input.names, out);
  }
  for (size_t i = 0; i < summary.checkpoints.size(); ++i) {
    const LeakReport& report = summary.checkpoints[i];
    WriteLeakReport(report,
                    "Checkpoint report " + std::to_string(i + 1) + " of " +
                        std::to_string(summary.checkpoints.size()) + " since mark " +
                        std::to_string(*report.checkpointMark),
                    input.names, out);
  }
  for (size_t i = 0; i < summary.statistics.size(); ++i) {
    WriteStatistics(summary.statistics[i], i + 1, summary.statistics.size(), input.names, out);
  }
  WriteIntegrity(summary.integrity, input.names, out);
  WriteLeakSitesText(input.sites, out);
  for (const RefusedFrees& refusals : summary.refusedFrees) WriteRefusedFrees(refusals, out);
  if (input.comparison != nullptr) WriteComparison(*input.comparison, input.names, out);
  if (input.siteComparison != nullptr) WriteSiteComparisonText(*input.siteComparison, out);
  WriteInputNotes(summary.notes, out);
  out << "Summary: " << SummaryText(summary) << "\n";
}

}  // namespace hoardex_leaks
