// What the reader gathers from the logs: the leak reports, each as a tally per creator,
// and the refused frees. Its size grows with the reports, creators and refused addresses
// kept, never with the number of lines read.
#pragma once

#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "live_view_lines.h"
#include "report_stacks.h"

namespace hoardex_leaks {

// The blocks of one creator: how many, how many bytes, the smallest and the largest.
struct CreatorTally {
  uint64_t blocks = 0;
  uint64_t bytes = 0;
  uint32_t smallest = 0;
  uint32_t largest = 0;

  void Add(uint32_t size);
  void Merge(const CreatorTally& other);
};

// Who wrote a line: the process (absent from debugger output, which carries no process
// tag), the thread and the module id of the log helper.
struct LineOrigin {
  std::optional<int32_t> process;
  int32_t thread = 0;
  int32_t module = 0;

  friend bool operator<(const LineOrigin& a, const LineOrigin& b) {
    if (a.process != b.process) return a.process < b.process;
    if (a.module != b.module) return a.module < b.module;
    return a.thread < b.thread;
  }
  friend bool operator==(const LineOrigin& a, const LineOrigin& b) {
    return a.process == b.process && a.thread == b.thread && a.module == b.module;
  }
};

// Where an input line was read: the input's name as given and the line's number, from 1.
struct LinePlace {
  std::string source;
  uint64_t line = 0;
};

// One leak report: separator, block count, one record per block, separator. Whatever
// of that was not seen makes the report incomplete.
struct LeakReport {
  LineOrigin origin;
  LinePlace start;
  bool openingSeen = false;             // the separator before the count
  std::optional<uint32_t> statedCount;  // "block count = N", when that line was seen
  bool closingSeen = false;             // the separator after the records
  uint64_t records = 0;
  std::unordered_map<uint32_t, CreatorTally> creators;
  // The records' stacks, with the diagnostics settings on.
  ReportStacks stacks;
  // A checkpoint report (the blocks made since a mark, written while the module ran)
  // names its mark; the final leak report has none.
  std::optional<uint32_t> checkpointMark;
  // Opened by a separator that turned out to begin a statistics table.
  bool discarded = false;

  bool Complete() const {
    return openingSeen && statedCount && closingSeen && records == *statedCount;
  }
  CreatorTally Total() const;
  // What is missing, one phrase each, in the order of the report's lines; empty when
  // the report is complete.
  std::vector<std::string> Problems() const;
};

// The refused frees of one process and module. Addresses are kept as the log shows
// them, with the number of refusals each; past kListedAddresses distinct addresses the
// further ones are only counted.
struct RefusedFrees {
  static constexpr size_t kListedAddresses = 1000;

  std::optional<int32_t> process;
  int32_t module = 0;
  uint64_t count = 0;
  std::map<std::string, uint64_t> addresses;  // "0x" and the digits -> refusals
  uint64_t unlisted = 0;                      // refusals at addresses not listed

  void Add(const std::string& address);
};

// The log helper writes lines of at most 1023 characters; a line longer than this
// cannot be one of its lines and is skipped without being kept.
constexpr size_t kLongestLine = 4096;

// What the inputs held besides reports and refusals worth telling the reader.
struct InputNotes {
  uint64_t lines = 0;
  std::vector<std::string> cutLastLines;  // inputs whose last line has no line end
  uint64_t longLines = 0;                 // lines too long to be the log helper's
};

// A statistics table: separator, creator count, one row per creator, separator.
struct StatisticsTable {
  LineOrigin origin;
  LinePlace start;
  bool openingSeen = false;
  uint32_t statedCount = 0;
  bool closingSeen = false;
  std::vector<StatisticsRow> rows;
  std::optional<uint64_t> unknownRefused;  // with stats=1

  bool Complete() const { return openingSeen && closingSeen && rows.size() == statedCount; }
};

// A block the allocator found damaged (a guard changed, a write after its free) or
// freed twice, as one line reported it.
struct IntegrityProblem {
  LiveViewKind kind = LiveViewKind::kNone;  // kDamagedGuard, kWrittenAfterFree, kFreedBefore
  LineOrigin origin;
  LinePlace place;
  uint32_t creator = 0;
  uint32_t size = 0;
  std::string address;
  std::string side;  // kDamagedGuard
  uint32_t changed = 0;
  std::string found;

  bool Damaged() const { return kind != LiveViewKind::kFreedBefore; }
};

// The integrity lines read: the first kListedProblems are kept, the rest only counted.
struct IntegrityProblems {
  static constexpr size_t kListedProblems = 1000;

  std::vector<IntegrityProblem> listed;
  uint64_t damaged = 0;  // damaged guards and writes after free, listed or not
  uint64_t freedTwice = 0;
  uint64_t unlisted = 0;

  void Add(IntegrityProblem problem);
};

struct Summary {
  std::vector<LeakReport> reports;  // in the order they begin in the input
  std::vector<RefusedFrees> refusedFrees;
  InputNotes notes;
  std::vector<LeakReport> checkpoints;  // checkpoint reports, in the order they begin
  std::vector<StatisticsTable> statistics;
  IntegrityProblems integrity;
};

}  // namespace hoardex_leaks
