/*
 * Keeps the counts behind the summary: tallies of block sizes, report totals, refused addresses
 * and integrity problems. Where a cap limits what is stored, the overall count still rises, so
 * totals stay right when details are dropped.
 */
#include "leak_summary.h"

#include <algorithm>
#include <utility>

namespace hoardex_leaks {

void CreatorTally::Add(uint32_t size) {
  // The empty tally's 0 is no real size and would stick as the minimum, so this must run before
  // `blocks` rises. Sizes 64 then 16 give smallest 16, largest 64.
  smallest = blocks == 0 ? size : std::min(smallest, size);
  largest = blocks == 0 ? size : std::max(largest, size);
  ++blocks;
  bytes += size;
}

void CreatorTally::Merge(const CreatorTally& other) {
  // An empty tally's zero sizes would otherwise spoil the minimum.
  if (other.blocks == 0) return;
  smallest = blocks == 0 ? other.smallest : std::min(smallest, other.smallest);
  largest = blocks == 0 ? other.largest : std::max(largest, other.largest);
  blocks += other.blocks;
  bytes += other.bytes;
}

// Tests the same conditions as Complete(), so the list is empty exactly when that is true; keep
// the two in step.
std::vector<std::string> LeakReport::Problems() const {
  std::vector<std::string> problems;
  if (!openingSeen) problems.push_back("no separator before the block count");
  if (!statedCount) {
    problems.push_back("no block count line");
  } else if (records != *statedCount) {
    problems.push_back(std::to_string(records) + " records for a stated block count of " +
                       std::to_string(*statedCount));
  }
  if (!closingSeen) problems.push_back("no closing separator");
  return problems;
}

uint64_t Summary::ReportCount() const {
  uint64_t count = reports.size();
  for (const FoldedReports& fold : folded) count += fold.reports;
  return count;
}

uint64_t Summary::IncompleteReports() const {
  uint64_t count = 0;
  for (const LeakReport& report : reports) count += report.Complete() ? 0 : 1;
  for (const FoldedReports& fold : folded) count += fold.incomplete;
  return count;
}

void RefusedFrees::Add(std::string_view address, size_t& keptOverall) {
  ++count;
  const auto found = addresses.find(address);
  if (found != addresses.end()) {
    // A known address needs no new room, so it is counted even when the caps are reached.
    ++found->second;
  } else if (addresses.size() < kListedAddresses && keptOverall < kKeptAddresses) {
    addresses.emplace(address, 1);
    ++keptOverall;
  } else {
    // Counts refusals, not addresses: one unlisted address refused twice adds 2.
    ++unlisted;
  }
}

bool IntegrityProblems::Add(IntegrityProblem problem) {
  if (problem.Damaged()) {
    ++damaged;
  } else {
    ++freedTwice;
  }
  if (listed.size() >= kListedProblems) {
    ++unlisted;
    return false;
  }
  listed.push_back(std::move(problem));
  return true;
}

}  // namespace hoardex_leaks
