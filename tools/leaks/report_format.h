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

// "process 4242, module 3, thread 4243"; a debugger text names no process.
std::string OriginText(std::optional<int32_t> process, int32_t module);
std::string OriginText(const LineOrigin& origin);

// "1 block", "2 blocks".
std::string Counted(uint64_t count, const char* one, const char* many);

// The creators of a report, most bytes first (then most blocks, then lowest ID).
std::vector<std::pair<uint32_t, const CreatorTally*>> CreatorsByBytes(const LeakReport& report);

// "2 leak reports (1 incomplete), 3 blocks, 448 bytes; 2 refused frees"
std::string SummaryText(const Summary& summary);

// An integrity problem as the text and HTML name it ("damaged guard"), and as JSON keys
// it ("damaged_guard").
std::string ProblemName(const IntegrityProblem& problem);
std::string ProblemKey(const IntegrityProblem& problem);

}  // namespace hoardex_leaks
