/*
 * Turns the figures of a summary into wording, and the creators of a report into a fixed order.
 * SummaryText adds up the reports and refusals, then appends checkpoints, tables and damage only
 * where there are some. The functions keep no state and only read what they are given.
 */
#include "report_format.h"

#include <algorithm>
#include <cstdio>

namespace hoardex_leaks {

std::string CreatorHex(uint32_t creator) {
  // At most "0x", eight digits and the terminator: 11 characters.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(creator));
  return text;
}

std::string OriginText(std::optional<int32_t> process, int32_t module) {
  const std::string who =
      process ? "process " + std::to_string(*process) : std::string("debugger output (no process)");
  return who + ", module " + std::to_string(module);
}

std::string OriginText(const LineOrigin& origin) {
  return OriginText(origin.process, origin.module) + ", thread " + std::to_string(origin.thread);
}

std::string Counted(uint64_t count, const char* one, const char* many) {
  // Zero takes the plural, "0 blocks".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The pointers lead into `report.creators`, so the result must not outlive the report.
std::vector<std::pair<uint32_t, const CreatorTally*>> CreatorsByBytes(const LeakReport& report) {
  std::vector<std::pair<uint32_t, const CreatorTally*>> creators;
  creators.reserve(report.creators.size());
  for (const auto& [creator, tally] : report.creators) creators.emplace_back(creator, &tally);
  std::sort(creators.begin(), creators.end(), [](const auto& a, const auto& b) {
    if (a.second->bytes != b.second->bytes) return a.second->bytes > b.second->bytes;
    if (a.second->blocks != b.second->blocks) return a.second->blocks > b.second->blocks;
    // IDs are unique as keys, so no two entries tie and the order does not depend on how the map
    // walks them. With 64 bytes each, a creator of 2 blocks comes before one of 1 block.
    return a.first < b.first;
  });
  return creators;
}

// Blocks and bytes come from leak reports alone; checkpoint reports are kept in their own list and
// only counted. A summary without findings reads "no leak report; no refused free".
std::string SummaryText(const Summary& summary) {
  uint64_t blocks = 0, bytes = 0, incomplete = 0, refused = 0;
  for (const LeakReport& report : summary.reports) {
    const CreatorTally total = report.Total();
    blocks += total.blocks;
    bytes += total.bytes;
    incomplete += report.Complete() ? 0 : 1;
  }
  // Adds the refusals, not the entries: two modules with 2 and 3 give "5 refused frees".
  for (const RefusedFrees& refusals : summary.refusedFrees) refused += refusals.count;
  std::string text = summary.reports.empty()
                         ? std::string("no leak report")
                         : Counted(summary.reports.size(), "leak report", "leak reports");
  if (incomplete > 0) text += " (" + std::to_string(incomplete) + " incomplete)";
  if (!summary.reports.empty()) {
    text += ", " + Counted(blocks, "block", "blocks") + ", " + Counted(bytes, "byte", "bytes");
  }
  text += "; " + (refused == 0 ? std::string("no refused free")
                               : Counted(refused, "refused free", "refused frees"));
  // The live view and the heap's integrity, when the input holds any.
  if (!summary.checkpoints.empty()) {
    text += "; " + Counted(summary.checkpoints.size(), "checkpoint report", "checkpoint reports");
  }
  if (!summary.statistics.empty()) {
    text += "; " + Counted(summary.statistics.size(), "statistics table", "statistics tables");
  }
  if (summary.integrity.damaged > 0) {
    text += "; " + Counted(summary.integrity.damaged, "damaged block", "damaged blocks");
  }
  if (summary.integrity.freedTwice > 0) {
    text += "; " + Counted(summary.integrity.freedTwice, "block freed twice", "blocks freed twice");
  }
  return text;
}

// The collector adds three kinds of problem, so the default stands for kFreedBefore. A further
// kind needs its own case, or it is named "freed twice".
std::string ProblemName(const IntegrityProblem& problem) {
  switch (problem.kind) {
    case LiveViewKind::kDamagedGuard: return "damaged guard";
    case LiveViewKind::kWrittenAfterFree: return "written after free";
    default: return "freed twice";
  }
}

// Has the same cases as ProblemName; a change to one belongs in the other.
std::string ProblemKey(const IntegrityProblem& problem) {
  switch (problem.kind) {
    case LiveViewKind::kDamagedGuard: return "damaged_guard";
    case LiveViewKind::kWrittenAfterFree: return "written_after_free";
    default: return "freed_twice";
  }
}

}  // namespace hoardex_leaks
