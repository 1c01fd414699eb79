/*
 * Writes the leak summary as one JSON object, built by hand as text. The small helpers return
 * fields without braces, the writers put them into objects, and the entry point at the end places
 * the commas between array elements. The reports, the refused frees and the input notes are
 * present even when empty, while the live view, the integrity problems, the leak sites and the
 * comparisons appear only when there is something to tell. Those optional parts come after the
 * fixed ones, so each can begin with a comma and the object stays valid whichever of them are left
 * out.
 */
#include "json.h"
#include "report_format.h"
#include "reports.h"

namespace hoardex_leaks {
namespace {

// The result goes into the output unquoted, so it has to be a JSON number or null.
std::string ProcessValue(const std::optional<int32_t>& process) {
  return process ? std::to_string(*process) : "null";
}

// Returns members without the braces around them, so that callers can add their own fields to the
// same object. The "name" key is left out for a creator without a name, so a reader of the JSON
// must not expect it.
std::string CreatorFields(uint32_t creator, const CreatorNames& names) {
  std::string fields = "\"creator\": " + JsonQuoted(CreatorHex(creator));
  const std::string& name = names.NameOf(creator);
  if (!name.empty()) fields += ", \"name\": " + JsonQuoted(name);
  return fields;
}

// Also a fragment without braces, used for single creators and for the total. With 0 blocks the
// smallest and largest sizes are null, as there is no block to have a size, and a 0 could be taken
// for a real one.
std::string TallyFields(const CreatorTally& tally) {
  return "\"blocks\": " + std::to_string(tally.blocks) +
         ", \"bytes\": " + std::to_string(tally.bytes) +
         ", \"smallest\": " + (tally.blocks == 0 ? "null" : std::to_string(tally.smallest)) +
         ", \"largest\": " + (tally.blocks == 0 ? "null" : std::to_string(tally.largest));
}

// Writes one array element without a comma or line end after it; the caller writes the separator
// before each element. Serves both the leak reports and the checkpoint reports.
void WriteReport(const LeakReport& report, const CreatorNames& names, std::ostream& out) {
  out << "    {\n      \"process\": " << ProcessValue(report.origin.process)
      << ", \"module\": " << report.origin.module << ", \"thread\": " << report.origin.thread;
  // The key exists only when the report has a mark, unlike "stated_blocks" below, which is null
  // when no count was stated.
  if (report.checkpointMark) out << ", \"mark\": " << *report.checkpointMark;
  out << ",\n      \"source\": " << JsonQuoted(report.start.source)
      << ", \"line\": " << report.start.line
      << ",\n      \"complete\": " << (report.Complete() ? "true" : "false")
      << ", \"stated_blocks\": "
      << (report.statedCount ? std::to_string(*report.statedCount) : "null")
      << ", \"records\": " << report.records << ",\n      \"problems\": [";
  const std::vector<std::string> problems = report.Problems();
  for (size_t i = 0; i < problems.size(); ++i) {
    out << (i == 0 ? "" : ", ") << JsonQuoted(problems[i]);
  }
  out << "],\n      \"creators\": [";
  const auto creators = CreatorsByBytes(report);
  for (size_t i = 0; i < creators.size(); ++i) {
    // A line break comes before each creator rather than after it, so no comma is left behind the
    // last one.
    out << (i == 0 ? "\n" : ",\n") << "        {" << CreatorFields(creators[i].first, names) << ", "
        << TallyFields(*creators[i].second) << "}";
  }
  // The closing bracket gets a line of its own only when creators were written; an empty list
  // stays "[]".
  out << (creators.empty() ? "" : "\n      ") << "],\n      \"total\": {"
      << TallyFields(report.Total()) << "}\n    }";
}

// One array element, like WriteReport, but with the rows in the order the table holds them instead
// of sorted by bytes.
void WriteStatistics(const StatisticsTable& table, const CreatorNames& names, std::ostream& out) {
  out << "    {\"process\": " << ProcessValue(table.origin.process)
      << ", \"module\": " << table.origin.module << ", \"thread\": " << table.origin.thread
      << ", \"source\": " << JsonQuoted(table.start.source) << ", \"line\": " << table.start.line
      << ", \"complete\": " << (table.Complete() ? "true" : "false")
      << ", \"stated_creators\": " << table.statedCount << ", \"unknown_refused\": "
      << (table.unknownRefused ? std::to_string(*table.unknownRefused) : "null")
      << ",\n     \"creators\": [";
  for (size_t i = 0; i < table.rows.size(); ++i) {
    const StatisticsRow& row = table.rows[i];
    out << (i == 0 ? "\n" : ",\n") << "       {" << CreatorFields(row.creator, names)
        << ", \"blocks\": " << row.blocks << ", \"bytes\": " << row.bytes;
    // Rows that are not full lack these four keys altogether, so that missing figures are not
    // mistaken for zeros.
    if (row.full) {
      out << ", \"peak_bytes\": " << row.peakBytes << ", \"allocations\": " << row.allocations
          << ", \"allocated_bytes\": " << row.allocatedBytes
          << ", \"refused_frees\": " << row.refusedFrees;
    }
    out << "}";
  }
  out << (table.rows.empty() ? "" : "\n     ") << "]}";
}

// Starts with the comma that separates it from the member before, so it can only be called after
// another member of the top-level object has been written.
void WriteIntegrity(const IntegrityProblems& problems, const CreatorNames& names,
                    std::ostream& out) {
  out << ",\n  \"integrity\": {\"damaged_blocks\": " << problems.damaged
      << ", \"freed_twice\": " << problems.freedTwice << ", \"unlisted\": " << problems.unlisted
      << ", \"problems\": [";
  for (size_t i = 0; i < problems.listed.size(); ++i) {
    const IntegrityProblem& problem = problems.listed[i];
    // "side" is null when it is empty, and "changed" and "found" are null for a problem that is
    // not damage. The keys themselves are there for every problem, so all elements have the same
    // shape.
    out << (i == 0 ? "\n" : ",\n") << "    {\"kind\": " << JsonQuoted(ProblemKey(problem))
        << ", \"process\": " << ProcessValue(problem.origin.process)
        << ", \"module\": " << problem.origin.module << ", \"thread\": " << problem.origin.thread
        << ", \"source\": " << JsonQuoted(problem.place.source)
        << ", \"line\": " << problem.place.line << ", " << CreatorFields(problem.creator, names)
        << ", \"size\": " << problem.size << ", \"address\": " << JsonQuoted(problem.address)
        << ", \"side\": " << (problem.side.empty() ? "null" : JsonQuoted(problem.side))
        << ", \"changed\": "
        << (problem.Damaged() ? std::to_string(problem.changed) : std::string("null"))
        << ", \"found\": " << (problem.Damaged() ? JsonQuoted(problem.found) : "null") << "}";
  }
  out << (problems.listed.empty() ? "" : "\n  ") << "]}";
}

// The live view's parts and the heap's integrity, each only when the input holds any.
void WriteLiveView(const Summary& summary, const CreatorNames& names, std::ostream& out) {
  // Each part brings its own leading comma and is skipped as a whole when empty, so any
  // combination of them gives valid JSON.
  if (!summary.checkpoints.empty()) {
    out << ",\n  \"checkpoint_reports\": [";
    for (size_t i = 0; i < summary.checkpoints.size(); ++i) {
      out << (i == 0 ? "\n" : ",\n");
      WriteReport(summary.checkpoints[i], names, out);
    }
    out << "\n  ]";
  }
  if (!summary.statistics.empty()) {
    out << ",\n  \"statistics_tables\": [";
    for (size_t i = 0; i < summary.statistics.size(); ++i) {
      out << (i == 0 ? "\n" : ",\n");
      WriteStatistics(summary.statistics[i], names, out);
    }
    out << "\n  ]";
  }
  // The list of problems decides here: the counts of damaged and twice freed blocks are written
  // only along with at least one listed problem.
  if (!summary.integrity.listed.empty()) WriteIntegrity(summary.integrity, names, out);
}

void WriteRefusedFrees(const RefusedFrees& refusals, std::ostream& out) {
  out << "    {\"process\": " << ProcessValue(refusals.process)
      << ", \"module\": " << refusals.module << ", \"count\": " << refusals.count
      << ", \"unlisted\": " << refusals.unlisted << ", \"addresses\": [";
  // The loop over the addresses has no index, so a flag tells whether a comma is due.
  bool first = true;
  for (const auto& [address, times] : refusals.addresses) {
    out << (first ? "" : ", ") << "{\"address\": " << JsonQuoted(address)
        << ", \"times\": " << times << "}";
    first = false;
  }
  out << "]}";
}

// Opens with a comma as the other optional parts do. "added" and "incomplete" are separate flags:
// when "incomplete" is true, a false "added" does not prove that no leak was added.
void WriteComparison(const Comparison& comparison, const CreatorNames& names, std::ostream& out) {
  out << ",\n  \"comparison\": {\n    \"baseline\": " << JsonQuoted(comparison.baseline)
      << ", \"added\": " << (comparison.anyAdded ? "true" : "false")
      << ", \"incomplete\": " << (comparison.anyIncomplete ? "true" : "false")
      << ",\n    \"changes\": [";
  for (size_t i = 0; i < comparison.changes.size(); ++i) {
    const LeakChange& change = comparison.changes[i];
    out << (i == 0 ? "\n" : ",\n") << "      {\"module\": " << change.module << ", "
        << CreatorFields(change.creator, names) << ", \"blocks_before\": " << change.before.blocks
        << ", \"blocks_now\": " << change.now.blocks
        << ", \"bytes_before\": " << change.before.bytes << ", \"bytes_now\": " << change.now.bytes
        << "}";
  }
  out << (comparison.changes.empty() ? "" : "\n    ") << "]\n  }";
}

}  // namespace

// The order of the calls matters for the commas: the members up to "input" are written
// unconditionally, and everything after relies on a member standing before it.
void WriteJsonReport(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  out << "{\n  \"tool\": \"hoardex-leaks\",\n  \"summary\": " << JsonQuoted(SummaryText(summary))
      << ",\n  \"reports\": [";
  for (size_t i = 0; i < summary.reports.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n");
    WriteReport(summary.reports[i], input.names, out);
  }
  // This closes the reports array and opens the next one, so the two arrays cannot be reordered
  // without moving the brackets too.
  out << (summary.reports.empty() ? "" : "\n  ") << "],\n  \"refused_frees\": [";
  for (size_t i = 0; i < summary.refusedFrees.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n");
    WriteRefusedFrees(summary.refusedFrees[i], out);
  }
  out << (summary.refusedFrees.empty() ? "" : "\n  ")
      << "],\n  \"input\": {\"lines\": " << summary.notes.lines
      << ", \"long_lines\": " << summary.notes.longLines << ", \"cut_last_lines\": [";
  for (size_t i = 0; i < summary.notes.cutLastLines.size(); ++i) {
    out << (i == 0 ? "" : ", ") << JsonQuoted(summary.notes.cutLastLines[i]);
  }
  out << "]}";
  WriteLiveView(summary, input.names, out);
  // The comma is written here because the site writers, unlike WriteComparison, are not expected
  // to begin with one. The same holds for the site comparison below.
  if (input.sites.any) {
    out << ",\n  ";
    WriteLeakSitesJson(input.sites, out);
  }
  if (input.siteComparison != nullptr) {
    out << ",\n  ";
    WriteSiteComparisonJson(*input.siteComparison, out);
  }
  if (input.comparison != nullptr) WriteComparison(*input.comparison, input.names, out);
  out << "\n}\n";
}

}  // namespace hoardex_leaks
