/*
 * Streams one JSON object that describes a heap leak analysis, straight to an output stream and
 * without building a document tree first. WriteJsonReport drives it: it writes the verdict and
 * input facts, then the lists of runs, totals, reports and losses, and last the sections that
 * depend on what the input holds. The helpers write fragments rather than whole documents, so
 * commas and braces are shared between caller and helper, and their order matters. Run numbers tie
 * the sections together: each is an index into the summary's runs, where the process is looked up.
 * Lists that can be cut short carry a count of what was left out.
 */
#include <cstdio>

#include "json.h"
#include "report_format.h"
#include "reports.h"

namespace hoardex_leaks {
namespace {

// An unknown process becomes a bare JSON null and a known one a bare number, so a reader can tell
// a missing process from process 0.
std::string ProcessValue(const std::optional<int32_t>& process) {
  return process ? std::to_string(*process) : "null";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// Gives a complete object, braces included, so the caller can put it directly after a key.
// FaultStacksJson and the operators below give bare members instead.
std::string PlaceValue(const LinePlace& place) {
  return "{\"source\": " + JsonQuoted(place.source) + ", \"line\": " + std::to_string(place.line) +
         "}";
}

// The fields of a creator and of a tally, written straight to the output: a report of a
// large log has hundreds of thousands of them.
struct CreatorFields {
  uint32_t creator;
  // Held by reference, as in the other two field structs. They are built as temporaries inside a
  // single output expression, so what they refer to must outlive that expression and they should
  // not be stored.
  const CreatorNames& names;
};

std::ostream& operator<<(std::ostream& out, const CreatorFields& fields) {
  // "0x", eight digits and the terminator take 11 characters, so 16 leave room for any 32-bit
  // creator.
  char hex[16];
  // The width is fixed and padded with zeros, so 0x1a2b is written as "0x00001a2b". It is a JSON
  // string because JSON has no hexadecimal numbers.
  std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(fields.creator));
  out << "\"creator\": \"" << hex << '"';
  const std::string& name = fields.names.NameOf(fields.creator);
  // A creator without a name has no "name" key at all, rather than an empty string or null.
  // Readers must treat the key as optional.
  if (!name.empty()) out << ", \"name\": " << JsonQuoted(name);
  return out;
}

// The creator fields of a row of totals: those of the creator, or those of the other
// creators of a module.
struct TotalCreator {
  bool other;
  uint32_t creator;
  const CreatorNames& names;
};

std::ostream& operator<<(std::ostream& out, const TotalCreator& fields) {
  // The creator number is ignored for a row that stands for the others. kOtherCreators goes
  // between the quotes without JsonQuoted, so it must hold nothing that JSON needs escaped. The
  // extra "other_creators" flag lets a reader recognise the row without comparing text.
  if (fields.other)
    return out << "\"creator\": \"" << kOtherCreators << "\", \"other_creators\": true";
  return out << CreatorFields{fields.creator, fields.names};
}

struct TallyFields {
  const CreatorTally& tally;
};

// Writes members without braces or a leading comma, so the caller can join them to other fields of
// the same object.
std::ostream& operator<<(std::ostream& out, const TallyFields& fields) {
  const CreatorTally& tally = fields.tally;
  out << "\"blocks\": " << tally.blocks << ", \"bytes\": " << tally.bytes << ", \"smallest\": ";
  // With no blocks there is no size to speak of, so both limits are null and whatever the tally
  // holds in them stays out of the output.
  if (tally.blocks == 0) {
    out << "null, \"largest\": null";
  } else {
    out << tally.smallest << ", \"largest\": " << tally.largest;
  }
  return out;
}

std::string Strings(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (size_t i = 0; i < texts.size(); ++i) list += (i == 0 ? "" : ", ") + JsonQuoted(texts[i]);
  return list + "]";
}

// Writes `count` items as the members of a list, each written by `item`.
template <typename WriteItem>
void WriteList(std::ostream& out, const char* name, size_t count, WriteItem item) {
  out << ",\n  \"" << name << "\": [";
  for (size_t i = 0; i < count; ++i) {
    out << (i == 0 ? "\n" : ",\n");
    item(i);
  }
  out << (count == 0 ? "" : "\n  ") << "]";
}

void WriteReport(const LeakReport& report, const ReportInput& input, std::ostream& out) {
  // The index isn't checked here, so a report's run must be a valid position in summary.runs.
  const ProcessRun& run = input.summary.runs[report.origin.run];
  out << "    {\n      \"run\": " << report.origin.run
      << ", \"process\": " << ProcessValue(run.process) << ", \"module\": " << report.origin.module
      << ", \"thread\": " << report.origin.thread;
  // The key is left out when the report has no checkpoint mark, unlike "process" and
  // "stated_blocks", which stay and become null.
  if (report.checkpointMark) out << ", \"mark\": " << *report.checkpointMark;
  out << ",\n      \"source\": " << JsonQuoted(report.start.source)
      << ", \"line\": " << report.start.line << ",\n      \"complete\": " << Bool(report.Complete())
      << ", \"stated_blocks\": "
      << (report.statedCount ? std::to_string(*report.statedCount) : "null")
      << ", \"records\": " << report.records
      << ",\n      \"problems\": " << Strings(report.Problems()) << ",\n      \"creators\": [";
  // Each entry pairs a creator with a pointer to its tally. The order that CreatorsByBytes gives
  // decides which creators survive the cut to input.top below.
  const auto creators = CreatorsByBytes(report);
  const size_t shown = Shown(creators.size(), input.top);
  for (size_t i = 0; i < shown; ++i) {
    out << (i == 0 ? "\n" : ",\n") << "        {" << CreatorFields{creators[i].first, input.names}
        << ", " << TallyFields{*creators[i].second} << "}";
  }
  // The count left out is the full number less those shown: with 12 creators and 10 shown it is 2.
  // The subtraction is unsigned, so it relies on `shown` never exceeding the size.
  // "other_creators" is a separate tally that the report itself keeps, not the sum of the creators
  // cut here.
  out << (shown == 0 ? "" : "\n      ")
      << "],\n      \"creators_not_listed\": " << creators.size() - shown
      << ",\n      \"other_creators\": {" << TallyFields{report.otherCreators}
      << "},\n      \"total\": {" << TallyFields{report.Total()} << "}\n    }";
}

void WriteStatistics(const StatisticsTable& table, const ReportInput& input, std::ostream& out) {
  out << "    {\"run\": " << table.origin.run
      << ", \"process\": " << ProcessValue(input.summary.runs[table.origin.run].process)
      << ", \"module\": " << table.origin.module << ", \"thread\": " << table.origin.thread
      << ", \"source\": " << JsonQuoted(table.start.source) << ", \"line\": " << table.start.line
      << ", \"complete\": " << Bool(table.Complete())
      << ", \"stated_creators\": " << table.statedCount
      << ", \"rows_not_listed\": " << table.rowsNotListed << ", \"unknown_refused\": "
      << (table.unknownRefused ? std::to_string(*table.unknownRefused) : "null")
      << ",\n     \"creators\": [";
  // All the rows held are written, since input.top doesn't apply to these tables.
  // "rows_not_listed" comes from the table itself.
  for (size_t i = 0; i < table.rows.size(); ++i) {
    const StatisticsRow& row = table.rows[i];
    out << (i == 0 ? "\n" : ",\n") << "       {" << CreatorFields{row.creator, input.names}
        << ", \"blocks\": " << row.blocks << ", \"bytes\": " << row.bytes;
    // These four keys exist only for a full row. Leaving them out keeps a figure that wasn't given
    // from being read as a measured zero.
    if (row.full) {
      out << ", \"peak_bytes\": " << row.peakBytes << ", \"allocations\": " << row.allocations
          << ", \"allocated_bytes\": " << row.allocatedBytes
          << ", \"refused_frees\": " << row.refusedFrees;
    }
    out << "}";
  }
  out << (table.rows.empty() ? "" : "\n     ") << "]}";
}

// A fault's stacks: `"stacks": [{"role": ..., "stack": <id>, "site": ..., "frames": [...]}]`.
std::string FaultStacksJson(const std::vector<FaultStack>& stacks) {
  std::string list = "\"stacks\": [";
  for (size_t i = 0; i < stacks.size(); ++i) {
    const FaultStack& stack = stacks[i];
    // The std::string in the middle is needed: without it two character pointers would be added,
    // which doesn't compile.
    list += (i == 0 ? "{" : ", {") + std::string("\"role\": ") +
            JsonQuoted(FaultRoleKey(stack.role)) + ", \"stack\": " + std::to_string(stack.stack) +
            ", \"site\": " + JsonQuoted(stack.named.site) +
            ", \"frames\": " + Strings(stack.named.frames) + "}";
  }
  return list + "]";
}

// The refused frees and breaks that came with their stacks.
void WriteStackedFaults(const char* name, const std::vector<StackedFault>& faults,
                        const std::vector<NamedFault>& named, const ReportInput& input,
                        std::ostream& out) {
  WriteList(out, name, faults.size(), [&](size_t i) {
    const StackedFault& fault = faults[i];
    out << "    {\"run\": " << fault.origin.run
        << ", \"process\": " << ProcessValue(input.summary.runs[fault.origin.run].process)
        << ", \"module\": " << fault.origin.module << ", \"thread\": " << fault.origin.thread
        << ", \"source\": " << JsonQuoted(fault.place.source) << ", \"line\": " << fault.place.line;
    // An element carries either "allocation" or "address", never both. The allocation number is
    // used when no address was recorded.
    if (fault.address.empty()) {
      out << ", \"allocation\": " << fault.allocation;
    } else {
      out << ", \"address\": " << JsonQuoted(fault.address);
    }
    out << ", " << FaultStacksJson(named[i].stacks) << "}";
  });
}

void WriteIntegrity(const IntegrityProblems& problems, const ReportInput& input,
                    std::ostream& out) {
  out << ",\n  \"integrity\": {\"damaged_blocks\": " << problems.damaged
      << ", \"freed_twice\": " << problems.freedTwice << ", \"unlisted\": " << problems.unlisted
      << ", \"problems\": [";
  for (size_t i = 0; i < problems.listed.size(); ++i) {
    const IntegrityProblem& problem = problems.listed[i];
    // "side" is null when empty, while "changed" and "found" depend on Damaged(). Other kinds of
    // problem keep both keys with null, so the elements have the same shape apart from "stacks".
    out << (i == 0 ? "\n" : ",\n") << "    {\"kind\": " << JsonQuoted(ProblemKey(problem))
        << ", \"run\": " << problem.origin.run
        << ", \"process\": " << ProcessValue(input.summary.runs[problem.origin.run].process)
        << ", \"module\": " << problem.origin.module << ", \"thread\": " << problem.origin.thread
        << ", \"source\": " << JsonQuoted(problem.place.source)
        << ", \"line\": " << problem.place.line << ", "
        << CreatorFields{problem.creator, input.names} << ", \"size\": " << problem.size
        << ", \"address\": " << JsonQuoted(problem.address)
        << ", \"side\": " << (problem.side.empty() ? "null" : JsonQuoted(problem.side))
        << ", \"changed\": "
        << (problem.Damaged() ? std::to_string(problem.changed) : std::string("null"))
        << ", \"found\": " << (problem.Damaged() ? JsonQuoted(problem.found) : "null");
    // faults->problems is indexed like problems.listed, so the two must keep the same order and
    // length. A problem without stacks gets no "stacks" key.
    if (input.faults != nullptr && !input.faults->problems[i].empty()) {
      out << ", " << FaultStacksJson(input.faults->problems[i]);
    }
    out << "}";
  }
  out << (problems.listed.empty() ? "" : "\n  ") << "]}";
}

// The live view's parts and the heap's integrity, each only when the input holds any.
void WriteLiveView(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  // The second half of the test matters when nothing was kept but some were passed over: the
  // output then has an empty list and a count above zero, instead of no sign of them. The
  // statistics tables below work the same way.
  if (!summary.checkpoints.empty() || summary.checkpointsNotListed > 0) {
    WriteList(out, "checkpoint_reports", summary.checkpoints.size(),
              [&](size_t i) { WriteReport(summary.checkpoints[i], input, out); });
    out << ",\n  \"checkpoint_reports_not_listed\": " << summary.checkpointsNotListed;
  }
  if (!summary.statistics.empty() || summary.statisticsNotListed > 0) {
    WriteList(out, "statistics_tables", summary.statistics.size(),
              [&](size_t i) { WriteStatistics(summary.statistics[i], input, out); });
    out << ",\n  \"statistics_tables_not_listed\": " << summary.statisticsNotListed;
  }
  // Only these two counts decide whether the section appears. The list and the unlisted count are
  // not looked at.
  if (summary.integrity.damaged + summary.integrity.freedTwice > 0) {
    WriteIntegrity(summary.integrity, input, out);
  }
  // Must stay after the parts above, which do without stacks, and before those below, which read
  // through input.faults.
  if (input.faults == nullptr) return;
  if (!summary.refusedCalls.empty()) {
    WriteStackedFaults("refused_free_stacks", summary.refusedCalls, input.faults->refusedCalls,
                       input, out);
  }
  if (!summary.breaks.empty()) {
    WriteStackedFaults("break_stacks", summary.breaks, input.faults->breaks, input, out);
  }
}

void WriteRefusedFrees(const RefusedFrees& refusals, const ReportInput& input, std::ostream& out) {
  out << "    {\"run\": " << refusals.run
      << ", \"process\": " << ProcessValue(input.summary.runs[refusals.run].process)
      << ", \"module\": " << refusals.module << ", \"count\": " << refusals.count
      << ", \"unlisted\": " << refusals.unlisted << ", \"addresses\": [";
  // Pairs of an address and the number of times it was refused, limited by input.top.
  // "addresses_not_listed" counts the addresses dropped by that limit, whereas "unlisted" is
  // passed on from the refusals as it stands.
  const auto addresses = AddressesShown(refusals, input.top);
  for (size_t i = 0; i < addresses.size(); ++i) {
    out << (i == 0 ? "" : ", ") << "{\"address\": " << JsonQuoted(addresses[i].first)
        << ", \"times\": " << addresses[i].second << "}";
  }
  out << "], \"addresses_not_listed\": " << refusals.addresses.size() - addresses.size() << "}";
}

// `sites`: null when the baseline or this run has no leak keys.
void WriteComparison(const Comparison& comparison, const SiteComparison* sites,
                     const CreatorNames& names, std::ostream& out) {
  // The null test comes first, so a missing site comparison counts as nothing added.
  const bool sitesAdded = sites != nullptr && sites->anyAdded;
  // The verdict's reasons that are the comparison's, as Judge and JudgeSites give them.
  std::vector<std::string> reasons = ComparisonReasons(comparison);
  // Site reasons are appended to the creator reasons, and "pass" below is true only if the joined
  // list is empty. It therefore speaks for the comparison alone and can differ from the "pass" of
  // the overall verdict.
  if (sites != nullptr) {
    const std::vector<std::string> grown = SiteReasons(*sites);
    reasons.insert(reasons.end(), grown.begin(), grown.end());
  }
  out << ",\n  \"comparison\": {\n    \"baseline\": " << JsonQuoted(comparison.baseline)
      << ", \"baseline_complete\": " << Bool(comparison.baselineComplete)
      << ", \"added\": " << Bool(comparison.anyAdded || sitesAdded)
      << ", \"creators_added\": " << Bool(comparison.anyAdded)
      << ", \"other_creators\": " << Bool(comparison.otherCreators)
      << ", \"sites_compared\": " << Bool(sites != nullptr);
  // WriteSiteComparisonJson adds members to the object that is open here. The comma before it and
  // the one before "pass" are written by this function, so it must write at least one member and
  // no comma at either end.
  if (sites != nullptr) {
    out << ",\n    ";
    WriteSiteComparisonJson(*sites, out);
  }
  out << ",\n    \"pass\": " << Bool(reasons.empty()) << ", \"reasons\": " << Strings(reasons)
      << ",\n    \"changes\": [";
  for (size_t i = 0; i < comparison.changes.size(); ++i) {
    const LeakChange& change = comparison.changes[i];
    out << (i == 0 ? "\n" : ",\n") << "      {\"module\": " << change.module << ", "
        << TotalCreator{change.other, change.creator, names}
        << ", \"grew\": " << Bool(change.Added()) << ", \"blocks_before\": " << change.before.blocks
        << ", \"blocks_now\": " << change.now.blocks
        << ", \"bytes_before\": " << change.before.bytes << ", \"bytes_now\": " << change.now.bytes
        << "}";
  }
  out << (comparison.changes.empty() ? "" : "\n    ") << "]\n  }";
}

}  // namespace

void WriteJsonReport(const ReportInput& input, std::ostream& out) {
  const Summary& summary = input.summary;
  // No gaps is what makes the input "complete"; the same list is written beside it as the
  // explanation.
  const std::vector<std::string> gaps = InputGaps(summary);
  out << "{\n  \"schema_version\": " << JsonQuoted(SchemaVersion())
      << ",\n  \"tool\": \"hoardex-leaks\",\n  \"verdict\": {\"status\": " << input.verdict.status
      << ", \"pass\": " << Bool(input.verdict.Passed())
      << ", \"text\": " << JsonQuoted(input.verdict.Text())
      << ", \"reasons\": " << Strings(input.verdict.reasons) << "},\n  \"summary\": "
      << JsonQuoted(SummaryText(summary) + (input.suppressed == nullptr
                                                ? std::string()
                                                : "; " + SuppressedText(*input.suppressed)))
      << ",\n  \"selection\": "
      << (summary.selection.empty() ? std::string("null") : JsonQuoted(summary.selection))
      << ",\n  \"input\": {\"complete\": " << Bool(gaps.empty()) << ", \"gaps\": " << Strings(gaps)
      << ", \"lines\": " << summary.notes.lines << ", \"long_lines\": " << summary.notes.longLines
      << ", \"cut_last_lines\": " << Strings(summary.notes.cutLastLines)
      << ", \"runs\": " << summary.runsInInput << "}";
  // Holds one entry for each run, in the order of summary.runs, as both are read with the same
  // index below.
  const std::vector<RunTotals> runTotals = TotalsPerRun(summary);
  WriteList(out, "runs", summary.runs.size(), [&](size_t i) {
    const ProcessRun& run = summary.runs[i];
    const RunTotals& totals = runTotals[i];
    // The position in the list is the run's number, the same one that reports, tables, faults and
    // losses give as "run".
    out << "    {\"run\": " << i << ", \"process\": " << ProcessValue(run.process)
        << ", \"ordinal\": " << run.ordinal << ", \"first\": " << PlaceValue(run.first)
        << ", \"lines\": " << run.lines << ", \"reports\": " << totals.reports
        << ", \"incomplete_reports\": " << totals.incomplete
        << ", \"blocks\": " << totals.leaked.blocks << ", \"bytes\": " << totals.leaked.bytes
        << ", \"refused_frees\": " << totals.refused
        << ", \"failed_allocations\": " << run.allocationFailures
        << ", \"lost_lines\": " << run.lostLines << "}";
  });
  const std::vector<CreatorTotal> totals = CreatorTotals(summary);
  WriteList(out, "totals", totals.size(), [&](size_t i) {
    const CreatorTotal& total = totals[i];
    out << "    {\"module\": " << total.module << ", "
        << TotalCreator{total.other, total.creator, input.names}
        << ", \"reports\": " << total.reports << ", " << TallyFields{total.tally} << "}";
  });
  // Holds positions in summary.reports, not reports, which is why the lambda goes through
  // listed[i] to reach each one.
  const std::vector<size_t> listed = ReportsListed(summary, input.top);
  WriteList(out, "reports", listed.size(),
            [&](size_t i) { WriteReport(summary.reports[listed[i]], input, out); });
  out << ",\n  \"reports_not_listed\": " << summary.ReportCount() - listed.size();
  out << ",\n  \"caps_reached\": " << Strings(CapsReached(summary));
  WriteList(out, "refused_frees", summary.refusedFrees.size(),
            [&](size_t i) { WriteRefusedFrees(summary.refusedFrees[i], input, out); });
  // Kept in a variable because the same number limits the list and is taken off the total further
  // down.
  const size_t losses = Shown(summary.losses.size(), input.top);
  WriteList(out, "lost_lines", losses, [&](size_t i) {
    const LineLoss& loss = summary.losses[i];
    // The cast writes the first missing number as signed, so a 32-bit value of 0xffffffff comes
    // out as -1. "after" is null when no line is known before the gap, while "before" always has a
    // place.
    out << "    {\"run\": " << loss.run
        << ", \"process\": " << ProcessValue(summary.runs[loss.run].process)
        << ", \"module\": " << loss.module << ", \"lines\": " << loss.lines
        << ", \"first_missing\": " << static_cast<int32_t>(loss.firstMissing)
        << ", \"after\": " << (loss.after ? PlaceValue(*loss.after) : std::string("null"))
        << ", \"before\": " << PlaceValue(loss.at) << "}";
  });
  // Adds the losses cut by input.top to those the summary never kept. With 50 kept, 20 shown and 7
  // unlisted the result is 50 - 20 + 7 = 37.
  out << ",\n  \"lost_lines_not_listed\": "
      << summary.losses.size() - losses + summary.unlistedLosses;
  WriteLiveView(input, out);
  // As with the site comparison, the separator is written here and the called function supplies
  // the members. The same holds for the suppressed part below, and neither may end with a comma,
  // since the closing brace can follow directly.
  if (input.sites.any) {
    out << ",\n  ";
    WriteLeakSitesJson(input.sites, out);
  }
  if (input.suppressed != nullptr) {
    out << ",\n  ";
    WriteSuppressedJson(*input.suppressed, input.sites, out);
  }
  if (input.comparison != nullptr) {
    WriteComparison(*input.comparison, input.siteComparison, input.names, out);
  }
  out << "\n}\n";
}

}  // namespace hoardex_leaks
