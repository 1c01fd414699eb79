/*
 * Turns a gathered Summary into the phrases, row choices and orderings that the reports print,
 * reading the summary without changing it. One group of functions words runs, counts and gaps,
 * with Counted choosing singular or plural throughout. Another adds up or ranks reports, creators
 * and addresses, and cuts long lists to a caller's limit where 0 means no limit. Totals take in
 * the detailed reports and also the folded ones, which exist only as sums per run and module. Some
 * results are indexes or pointers into what was passed in, so that data must outlive them and stay
 * unchanged.
 */
#include "report_format.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace hoardex_leaks {

std::string CreatorHex(uint32_t creator) {
  // The prefix, eight digits and the terminator need 11 bytes, so 16 hold any 32-bit value.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(creator));
  return text;
}

std::string RunText(const std::optional<int32_t>& process, uint32_t ordinal) {
  // Tested before the ordinal is looked at, so a run without a process id reads the same whatever
  // its ordinal.
  if (!process) return "debugger output (no process)";
  const std::string text = "process " + std::to_string(*process);
  return ordinal == 1 ? text : text + ", run " + std::to_string(ordinal);
}

std::string ProcessCell(const ProcessRun& run) {
  if (!run.process) return "-";
  const std::string text = std::to_string(*run.process);
  return run.ordinal == 1 ? text : text + ", run " + std::to_string(run.ordinal);
}

std::string WriterText(const Summary& summary, const LineOrigin& origin) {
  // The index is not checked: origin.run must be a position in this summary's runs, which Select
  // keeps true by renumbering both together.
  const ProcessRun& run = summary.runs[origin.run];
  return RunText(run.process, run.ordinal) + ", module " + std::to_string(origin.module) +
         ", thread " + std::to_string(origin.thread);
}

// Ranks indexes rather than reports, so no report is copied or moved. With totals of 50, 10, 70
// and 50 bytes and a top of 2, ranking gives 2, 0, 3, 1, the cut leaves 2, 0, and the last sort
// returns 0, 2.
std::vector<size_t> ReportsListed(const Summary& summary, size_t top) {
  std::vector<size_t> listed(summary.reports.size());
  for (size_t i = 0; i < listed.size(); ++i) listed[i] = i;
  if (top == 0 || listed.size() <= top) return listed;
  std::vector<uint64_t> bytes(listed.size());
  // Totals are worked out once per report here, since the sort compares each of them several
  // times.
  for (size_t i = 0; i < listed.size(); ++i) bytes[i] = summary.reports[i].Total().bytes;
  // Stable, so that of reports with equal bytes the earlier ones survive the cut.
  std::stable_sort(listed.begin(), listed.end(),
                   [&](size_t a, size_t b) { return bytes[a] > bytes[b]; });
  listed.resize(top);
  std::sort(listed.begin(), listed.end());
  return listed;
}

// Works as ReportsListed does, but on copies of the address and count pairs: rank by count, cut,
// then restore the order by address.
std::vector<std::pair<std::string, uint64_t>> AddressesShown(const RefusedFrees& refusals,
                                                             size_t top) {
  std::vector<std::pair<std::string, uint64_t>> shown(refusals.addresses.begin(),
                                                      refusals.addresses.end());
  if (top == 0 || shown.size() <= top) return shown;
  std::stable_sort(shown.begin(), shown.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  shown.resize(top);
  // Pairs compare by their first member, so this orders by the address text and no longer by
  // count.
  std::sort(shown.begin(), shown.end());
  return shown;
}

std::vector<RunTotals> TotalsPerRun(const Summary& summary) {
  // Starts with one zeroed entry per run, so a run without reports or refusals still has its row,
  // and positions match those of summary.runs.
  std::vector<RunTotals> totals(summary.runs.size());
  for (const LeakReport& report : summary.reports) {
    RunTotals& run = totals[report.origin.run];
    ++run.reports;
    run.incomplete += report.Complete() ? 0 : 1;
    run.leaked.Merge(report.Total());
  }
  // A fold stands for several reports, so its own counts are added where a detailed report counts
  // as one.
  for (const FoldedReports& fold : summary.folded) {
    RunTotals& run = totals[fold.run];
    run.reports += fold.reports;
    run.incomplete += fold.incomplete;
    run.leaked.Merge(fold.total);
  }
  for (const RefusedFrees& refusals : summary.refusedFrees) {
    totals[refusals.run].refused += refusals.count;
  }
  return totals;
}

std::string Difference(uint64_t before, uint64_t now) {
  // The smaller value is always taken from the larger, because an unsigned difference below zero
  // would wrap: 5 to 3 gives "-2", not a number near 2^64.
  return now >= before ? "+" + std::to_string(now - before) : "-" + std::to_string(before - now);
}

std::string Counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The pointers lead into report.creators, so the report must stay in place and unchanged while the
// result is used.
std::vector<std::pair<uint32_t, const CreatorTally*>> CreatorsByBytes(const LeakReport& report) {
  std::vector<std::pair<uint32_t, const CreatorTally*>> creators;
  creators.reserve(report.creators.size());
  // The binding must stay a reference: with a copy, &tally would point at a loop variable that is
  // gone after each pass.
  for (const auto& [creator, tally] : report.creators) creators.emplace_back(creator, &tally);
  std::sort(creators.begin(), creators.end(), [](const auto& a, const auto& b) {
    if (a.second->bytes != b.second->bytes) return a.second->bytes > b.second->bytes;
    if (a.second->blocks != b.second->blocks) return a.second->blocks > b.second->blocks;
    // std::sort keeps no order among equals, so the ID settles the last ties and the output stays
    // the same from run to run.
    return a.first < b.first;
  });
  return creators;
}

// Gathers named creators by module and ID, and the rest by module alone, in two maps that are
// joined only after sorting. If creator 0x1001 of module 3 is in two detailed reports and in a
// fold entry that counts 5 reports, its single row says 7 reports.
std::vector<CreatorTotal> CreatorTotals(const Summary& summary) {
  std::map<std::pair<int32_t, uint32_t>, CreatorTotal> byKey;
  std::map<int32_t, CreatorTotal> others;
  const auto add = [](CreatorTotal& total, const CreatorTally& tally, uint64_t reports) {
    total.reports += reports;
    total.tally.Merge(tally);
  };
  const auto keyed = [&](int32_t module, uint32_t creator) -> CreatorTotal& {
    // The first use of a key creates an empty total, and later uses find the same one, so setting
    // the key fields again changes nothing. The reference stays good while the map grows.
    CreatorTotal& total = byKey[{module, creator}];
    total.module = module;
    total.creator = creator;
    return total;
  };
  const auto other = [&](int32_t module) -> CreatorTotal& {
    CreatorTotal& total = others[module];
    total.module = module;
    total.other = true;
    return total;
  };
  for (const LeakReport& report : summary.reports) {
    for (const auto& [creator, tally] : report.creators) {
      add(keyed(report.origin.module, creator), tally, 1);
    }
    // Tested first because other() creates the entry it returns, and a module with nothing past
    // the cap would otherwise get an empty row.
    if (report.otherCreators.blocks > 0) add(other(report.origin.module), report.otherCreators, 1);
  }
  for (const FoldedReports& fold : summary.folded) {
    for (const auto& [creator, entry] : fold.creators) {
      add(keyed(fold.module, creator), entry.tally, entry.reports);
    }
    if (fold.otherCreators.reports > 0) {
      add(other(fold.module), fold.otherCreators.tally, fold.otherCreators.reports);
    }
  }
  std::vector<CreatorTotal> totals;
  totals.reserve(byKey.size() + others.size());
  for (auto& entry : byKey) totals.push_back(entry.second);
  // The map hands the totals over by module, then ID, and the stable sort leaves ties in that
  // order, so the comparison need not name them.
  std::stable_sort(totals.begin(), totals.end(), [](const CreatorTotal& a, const CreatorTotal& b) {
    if (a.tally.bytes != b.tally.bytes) return a.tally.bytes > b.tally.bytes;
    return a.tally.blocks > b.tally.blocks;
  });
  // Added after the sort, so these rows come last however many bytes they hold.
  for (auto& entry : others) totals.push_back(entry.second);
  return totals;
}

// The result points into `totals`, which must therefore outlive it and not be resized.
std::vector<const CreatorTotal*> TotalsShown(const std::vector<CreatorTotal>& totals, size_t top) {
  std::vector<const CreatorTotal*> shown;
  for (const CreatorTotal& total : totals) {
    // The size test counts creators alone only because CreatorTotals puts the other rows last;
    // placed earlier, they would use up places. With 5 creators, 1 other row and a top of 2, three
    // rows are shown.
    if (total.other || top == 0 || shown.size() < top) shown.push_back(&total);
  }
  return shown;
}

// Adds up what was left out, per cap, and words a phrase only for sums above zero, so an empty
// result means that no counter moved.
std::vector<std::string> CapsReached(const Summary& summary) {
  std::vector<std::string> caps;
  uint64_t folded = 0, otherBlocks = 0;
  for (const FoldedReports& fold : summary.folded) {
    folded += fold.reports;
    otherBlocks += fold.otherCreators.tally.blocks;
  }
  for (const LeakReport& report : summary.reports) otherBlocks += report.otherCreators.blocks;
  // Checkpoint reports are subject to the same creator cap, so their blocks count here although
  // CreatorTotals leaves these reports out.
  for (const LeakReport& report : summary.checkpoints) otherBlocks += report.otherCreators.blocks;
  if (folded > 0) {
    caps.push_back(Counted(folded, "report", "reports") + " not kept in detail (past the cap of " +
                   std::to_string(kDetailedReports) + " reports or of " +
                   std::to_string(kKeptCreators) + " creator tallies; the largest are kept)");
  }
  if (otherBlocks > 0) {
    caps.push_back(Counted(otherBlocks, "block", "blocks") +
                   " of other creators (past the cap of " + std::to_string(kKeptCreators) +
                   " creator tallies)");
  }
  uint64_t cut = 0;
  for (const ProcessRun& run : summary.runs) cut += run.reportsCut;
  if (cut > 0) {
    caps.push_back(Counted(cut, "report", "reports") + " ended unfinished (past the cap of " +
                   std::to_string(kOpenReports) + " reports open at once)");
  }
  // Select does not touch the notes or the stack caps, so after a selection these phrases still
  // speak of the whole input, unlike the sums over runs above.
  if (summary.notes.linesPastCaps > 0) {
    caps.push_back(Counted(summary.notes.linesPastCaps, "line", "lines") +
                   " not read (past the cap of " + std::to_string(kKeptRuns) + " runs or of " +
                   std::to_string(kKeptPairs) + " runs and modules)");
  }
  const StackCaps& stacks = summary.stackCaps;
  if (stacks.modulesNotKept > 0) {
    caps.push_back(Counted(stacks.modulesNotKept, "module line", "module lines") +
                   " not kept (past the cap of " + std::to_string(StackCaps::kKeptModules) +
                   " modules of the reports' stacks)");
  }
  // A stack given up midway for want of frame room is counted here along with those that never
  // found a place, hence the two caps in the phrase.
  if (stacks.stacksNotKept > 0) {
    caps.push_back(Counted(stacks.stacksNotKept, "stack", "stacks") +
                   " not kept (past the cap of " + std::to_string(StackCaps::kKeptStacks) +
                   " stacks or of " + std::to_string(StackCaps::kKeptFrames) + " frames)");
  }
  if (stacks.blocksNotKept > 0) {
    caps.push_back(Counted(stacks.blocksNotKept, "block", "blocks") +
                   " not tallied by stack (past the cap of " +
                   std::to_string(StackCaps::kKeptTallies) + " stack tallies)");
  }
  uint64_t rows = 0;
  for (const StatisticsTable& table : summary.statistics) rows += table.rowsNotListed;
  if (rows > 0) {
    caps.push_back(Counted(rows, "statistics row", "statistics rows") +
                   " not listed (past the cap of " + std::to_string(StatisticsTable::kListedRows) +
                   " rows of a table or of " + std::to_string(kListedStatisticsRows) + " of all)");
  }
  return caps;
}

std::vector<std::string> InputGaps(const Summary& summary) {
  std::vector<std::string> gaps;
  uint64_t lost = 0;
  for (const ProcessRun& run : summary.runs) lost += run.lostLines;
  const uint64_t incomplete = summary.IncompleteReports();
  if (lost > 0) gaps.push_back(Counted(lost, "line", "lines") + " lost");
  if (incomplete > 0) gaps.push_back(Counted(incomplete, "report", "reports") + " incomplete");
  // The strings are moved out of a temporary vector, which the loop keeps alive until it ends.
  for (std::string& gap : InputOwnGaps(summary)) gaps.push_back(std::move(gap));
  return gaps;
}

std::vector<std::string> InputOwnGaps(const Summary& summary) {
  std::vector<std::string> gaps;
  if (summary.notes.linesPastCaps > 0) {
    gaps.push_back(Counted(summary.notes.linesPastCaps, "line", "lines") + " not read");
  }
  // The number of entries is what counts here, one for each input that ends in a cut line.
  if (!summary.notes.cutLastLines.empty()) {
    gaps.push_back(Counted(summary.notes.cutLastLines.size(), "input ends", "inputs end") +
                   " in a cut line");
  }
  return gaps;
}

// Reports and refused frees are always mentioned, even when there are none, while the later parts
// appear only above zero. An empty summary thus reads "no leak report; no refused free".
std::string SummaryText(const Summary& summary) {
  uint64_t refused = 0;
  CreatorTally leaked;
  for (const LeakReport& report : summary.reports) leaked.Merge(report.Total());
  for (const FoldedReports& fold : summary.folded) leaked.Merge(fold.total);
  for (const RefusedFrees& refusals : summary.refusedFrees) refused += refusals.count;
  const uint64_t reports = summary.ReportCount();
  const uint64_t incomplete = summary.IncompleteReports();
  std::string text = reports == 0 ? std::string("no leak report")
                                  : Counted(reports, "leak report", "leak reports");
  if (incomplete > 0) text += " (" + std::to_string(incomplete) + " incomplete)";
  if (reports > 0) {
    text += ", " + Counted(leaked.blocks, "block", "blocks") + ", " +
            Counted(leaked.bytes, "byte", "bytes");
  }
  text += "; " + (refused == 0 ? std::string("no refused free")
                               : Counted(refused, "refused free", "refused frees"));
  uint64_t failedAllocations = 0, lost = 0;
  for (const ProcessRun& run : summary.runs) {
    failedAllocations += run.allocationFailures;
    lost += run.lostLines;
  }
  if (failedAllocations > 0) {
    text += "; " + Counted(failedAllocations, "failed allocation", "failed allocations");
  }
  if (lost > 0) text += "; " + Counted(lost, "line", "lines") + " lost";
  // The live view and the heap's integrity, when the input holds any.
  const uint64_t checkpoints = summary.checkpoints.size() + summary.checkpointsNotListed;
  if (checkpoints > 0) {
    text += "; " + Counted(checkpoints, "checkpoint report", "checkpoint reports");
  }
  const uint64_t tables = summary.statistics.size() + summary.statisticsNotListed;
  if (tables > 0) text += "; " + Counted(tables, "statistics table", "statistics tables");
  if (summary.integrity.damaged > 0) {
    text += "; " + Counted(summary.integrity.damaged, "damaged block", "damaged blocks");
  }
  if (summary.integrity.freedTwice > 0) {
    text += "; " + Counted(summary.integrity.freedTwice, "block freed twice", "blocks freed twice");
  }
  return text;
}

std::string ProblemName(const IntegrityProblem& problem) {
  switch (problem.kind) {
    case LiveViewKind::kDamagedGuard: return "damaged guard";
    case LiveViewKind::kWrittenAfterFree: return "written after free";
    // Takes in every kind but the two above, so a new kind of problem needs its own case both here
    // and in ProblemKey.
    default: return "freed twice";
  }
}

// Must tell the same kinds apart as ProblemName, or the JSON and the other reports would disagree
// about a problem.
std::string ProblemKey(const IntegrityProblem& problem) {
  switch (problem.kind) {
    case LiveViewKind::kDamagedGuard: return "damaged_guard";
    case LiveViewKind::kWrittenAfterFree: return "written_after_free";
    default: return "freed_twice";
  }
}

}  // namespace hoardex_leaks
