/*
 * Writes the whole analysis as plain text for a reader. WriteTextReport sets the order: each leak
 * report, each process's refused frees, the comparison if there is one, the notes on the input,
 * and the summary line. The section writers keep no state; each fills a table of its own and
 * writes it to the shared stream, indented by two spaces. Creator and source names go through
 * Printable on the way.
 */
#include "report_format.h"
#include "reports.h"
#include "text_escape.h"
#include "text_table.h"

namespace hoardex_leaks {
namespace {

// The hex value is shown even when a name is known; an empty name means there is none to show.
std::string CreatorCell(const CreatorNames& names, uint32_t creator) {
  const std::string& name = names.NameOf(creator);
  return name.empty() ? CreatorHex(creator) : CreatorHex(creator) + " " + Printable(name);
}

// "+2", "-12", "+0".
std::string Difference(uint64_t before, uint64_t now) {
  return now >= before ? "+" + std::to_string(now - before) : "-" + std::to_string(before - now);
}

// `number` counts from 1.
void WriteLeakReport(const LeakReport& report, size_t number, size_t count,
                     const CreatorNames& names, std::ostream& out) {
  out << "Leak report " << number << " of " << count << ": " << OriginText(report.origin) << "; "
      << Printable(report.start.source) << " line " << report.start.line << "\n";
  const std::vector<std::string> problems = report.Problems();
  // Problems are said above the table, so that its figures are not read as complete.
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
  // The total is a row of the same table, so its figures, often the longest, count towards the
  // column widths.
  const CreatorTally total = report.Total();
  table.AddRow({"Total", std::to_string(total.blocks), std::to_string(total.bytes),
                total.blocks == 0 ? "-" : std::to_string(total.smallest),
                total.blocks == 0 ? "-" : std::to_string(total.largest)});
  table.Write(out, "  ");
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
  // Frees at addresses beyond the kept ones are only counted, so the table alone may add up to
  // less than the count in the heading.
  if (refusals.unlisted > 0) {
    out << "  and " << Counted(refusals.unlisted, "more at an address", "more at addresses")
        << " not listed (only the first " << RefusedFrees::kListedAddresses
        << " addresses are kept)\n";
  }
  out << "\n";
}

void WriteComparison(const Comparison& comparison, const CreatorNames& names, std::ostream& out) {
  out << "Compared with " << Printable(comparison.baseline)
      << " (all reports of a module together):";
  if (comparison.changes.empty()) {
    out << " no change\n";
  } else {
    out << "\n";
    // Module and creator are the two left-aligned columns; the figures after them line up on the
    // right.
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
  // Outside the branch above, because "no change" from an incomplete report needs this warning as
  // well.
  if (comparison.anyIncomplete) {
    out << "  An incomplete report cannot show that no leak was added.\n";
  }
  out << "\n";
}

// Everything goes on one line, its parts joined by "; ". The line count is always written, the
// skipped lines only where there were some.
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
  for (size_t i = 0; i < summary.reports.size(); ++i) {
    WriteLeakReport(summary.reports[i], i + 1, summary.reports.size(), input.names, out);
  }
  for (const RefusedFrees& refusals : summary.refusedFrees) WriteRefusedFrees(refusals, out);
  // A null comparison means that no baseline was given, and the section is left out.
  if (input.comparison != nullptr) WriteComparison(*input.comparison, input.names, out);
  WriteInputNotes(summary.notes, out);
  out << "Summary: " << SummaryText(summary) << "\n";
}

}  // namespace hoardex_leaks
