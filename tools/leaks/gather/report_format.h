// What the text, JSON and HTML reports word and order alike.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "leak_summary.h"

namespace hoardex_leaks {

// "0x00001001", as the allocator prints a creator ID.
std::string CreatorHex(uint32_t creator);

// "process 4242", "process 4242, run 2" (the second run of that process id in the
// input), "debugger output (no process)".
std::string RunText(const std::optional<int32_t>& process, uint32_t ordinal);

// "4242", "4242, run 2", "-": a run in the process column of a table.
std::string ProcessCell(const ProcessRun& run);

// "process 4242, run 2, module 3, thread 4243": who wrote a report.
std::string WriterText(const Summary& summary, const LineOrigin& origin);

// "+2", "-12", "+0": from `before` to `now`.
std::string Difference(uint64_t before, uint64_t now);

// "1 block", "2 blocks".
std::string Counted(uint64_t count, const char* one, const char* many);

// The creators of a report, most bytes first (then most blocks, then lowest ID).
std::vector<std::pair<uint32_t, const CreatorTally*>> CreatorsByBytes(const LeakReport& report);

// One creator of one module over all the reports of a summary, or the other creators of
// that module: those past the cap of creators kept.
struct CreatorTotal {
  int32_t module = 0;
  uint32_t creator = 0;
  bool other = false;
  uint64_t reports = 0;  // the reports it has blocks in
  CreatorTally tally;
};

// Most bytes first (then most blocks, then module and ID); the other creators of a
// module last.
std::vector<CreatorTotal> CreatorTotals(const Summary& summary);

// The rows of `totals` a table shows under --top `top`: the first `top` creators (all
// for 0), and the other creators of each module whatever `top` says, since they may
// hide a leak.
std::vector<const CreatorTotal*> TotalsShown(const std::vector<CreatorTotal>& totals, size_t top);

// The caps the input reached, one phrase each ("12 reports not kept in detail (only the
// 1000 largest are)"); empty when it reached none.
std::vector<std::string> CapsReached(const Summary& summary);

// Why the input cannot show that every report in it was read whole, one phrase each
// ("86 lines lost", "1 report incomplete", "1 input ends in a cut line"); empty when
// nothing says so.
std::vector<std::string> InputGaps(const Summary& summary);
// Those of them that belong to the input and to no run: lines not read past the caps,
// inputs that end in a cut line.
std::vector<std::string> InputOwnGaps(const Summary& summary);

// How many of `count` rows a table shows under --top `top` (0: all).
inline size_t Shown(size_t count, size_t top) { return top == 0 || count < top ? count : top; }

// The reports listed under --top `top`: the `top` with most bytes (all for 0), by their
// index, in the order they begin.
std::vector<size_t> ReportsListed(const Summary& summary, size_t top);

// The addresses listed under --top `top`: those refused most often (all for 0), in
// address order.
std::vector<std::pair<std::string, uint64_t>> AddressesShown(const RefusedFrees& refusals,
                                                             size_t top);

// What one run's reports and refusals add up to.
struct RunTotals {
  uint64_t reports = 0;
  uint64_t incomplete = 0;
  CreatorTally leaked;
  uint64_t refused = 0;
};

// One for each run of the summary, in its order.
std::vector<RunTotals> TotalsPerRun(const Summary& summary);

// "2 leak reports (1 incomplete), 3 blocks, 448 bytes; 2 refused frees"
std::string SummaryText(const Summary& summary);

// An integrity problem as the text and HTML name it ("damaged guard"), and as JSON keys
// it ("damaged_guard").
std::string ProblemName(const IntegrityProblem& problem);
std::string ProblemKey(const IntegrityProblem& problem);

}  // namespace hoardex_leaks
