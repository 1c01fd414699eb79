// Gathers leak reports and refused frees from the lines of the inputs, read in order as
// one stream, so that a report cut by a rotation of the log file is joined.
//
// The lines of one report all come from one thread of one module in one process (the
// allocator writes the whole report under its lock), so reports of different writers
// may interleave and are kept apart by their tags. A report that shows a gap (a missing
// separator or count line, a record count other than the stated one, a report that
// never ends) is kept, and marked incomplete.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>

#include "leak_summary.h"
#include "log_line.h"

namespace hoardex_leaks {

class ReportCollector {
 public:
  // Takes one line; `source` names its input and `lineNumber` counts from 1.
  void Take(const LogLine& line, const std::string& source, uint64_t lineNumber);

  // Closes the reports still open and hands out what was gathered.
  Summary Finish();

  InputNotes& notes() { return summary_.notes; }

 private:
  struct OpenReport {
    LeakReport* report;  // in reports_, which never moves its elements
    bool countSeen;      // the count line, or a record, has been read
    // The creator of the last record and its tally: records come in address order,
    // which often keeps one creator's blocks together.
    uint32_t lastCreator = 0;
    CreatorTally* lastTally = nullptr;
  };

  OpenReport& Open(const LineOrigin& origin, const std::string& source, uint64_t lineNumber);
  void AddRecord(OpenReport& open, uint32_t creator, uint32_t size);
  RefusedFrees& RefusalsOf(const LineOrigin& origin);
  // The integrity and live view lines: checkpoint reports, statistics tables, damage.
  void TakeLiveView(const LogLine& line, const std::string& source, uint64_t lineNumber);

  std::deque<LeakReport> reports_;  // in the order they begin
  std::map<LineOrigin, OpenReport> open_;
  Summary summary_;  // everything but the reports until Finish
  // Refused frees per process and module: index into summary_.refusedFrees.
  std::map<std::pair<std::optional<int32_t>, int32_t>, size_t> refusals_;
  // The statistics tables still open: index into summary_.statistics.
  std::map<LineOrigin, size_t> openStatistics_;
};

}  // namespace hoardex_leaks
