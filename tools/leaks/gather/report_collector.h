// Gathers leak reports and refused frees from the lines of the inputs, read in order as
// one stream, so that a report cut by a rotation of the log file is joined.
//
// The lines of one report all come from one thread of one module in one process (the
// allocator writes the whole report under its lock), so reports of different writers
// may interleave and are kept apart by their tags. A report that shows a gap (a missing
// separator or count line, a record count other than the stated one, a report that
// never ends) is kept, and marked incomplete.
//
// The log helper numbers each module's file lines from 0 in each process: the numbers
// tell lost lines (a gap, a first line past 0) and a process id used again (a module's
// numbers beginning again at 0), which begins a new run of that process id.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "leak_summary.h"
#include "log_line.h"
#include "profile_collector.h"

namespace hoardex_leaks {

class ReportCollector {
 public:
  // The lines that follow come from the input `name`.
  void BeginInput(const std::string& name);
  // Takes one line of the current input; `lineNumber` counts from 1.
  void Take(const LogLine& line, uint64_t lineNumber);

  // Closes the reports still open and hands out what was gathered.
  Summary Finish();

  InputNotes& notes() { return summary_.notes; }

 private:
  using Reports = std::list<LeakReport>;

  struct OpenReport {
    Reports::iterator report;
    uint64_t order = 0;      // the report's place among all reports begun
    bool countSeen = false;  // the count line, or a record, has been read
    // The last record's number line and size, which its reachability line and a damaged
    // guard found by the report follow.
    uint32_t recordNumber = 0;
    uint32_t recordStack = 0;
    uint32_t recordSize = 0;
    // The tallies of recent creators, by the low bits of their ID: a search of the
    // report's table for each record would cost more than the reading of the line.
    static constexpr size_t kRecentCreators = 16;
    uint32_t recentCreator[kRecentCreators] = {};
    CreatorTally* recentTally[kRecentCreators] = {};
    // The integrity problems found inside the report (indices into the listed).
    std::vector<size_t> problems;
  };

  // The fault whose history a writer's next lines outside a report are: a listed
  // integrity problem, a refused free whose stack may follow, a listed refused free or
  // break with its stack.
  struct FaultTarget {
    enum class Kind { kProblem, kPendingRefusal, kRefusal, kBreak } kind;
    size_t index = 0;
    std::string address;  // kPendingRefusal
    LinePlace place;      // kPendingRefusal
  };

  // A line of an input: the input's index into sources_, and its number there.
  struct Place {
    size_t source = 0;
    uint64_t line = 0;
  };

  // Where the numbered lines of one module of one run stand.
  struct Numbering {
    uint32_t next = 0;  // the number the next line should carry
    Place last;         // where the last numbered line was read
  };

  LinePlace PlaceOf(const Place& place) const { return {sources_[place.source], place.line}; }
  // The run of a line past kKeptRuns.
  static constexpr uint32_t kRunPastCap = UINT32_MAX;

  uint32_t RunOf(const std::optional<int32_t>& process, const Place& place);
  bool Admitted(uint32_t run, int32_t module);
  uint32_t BeginRun(const std::optional<int32_t>& process, const Place& place);
  void CheckNumber(uint32_t& run, const LogLine& line, const Place& place);
  void AddLoss(uint32_t run, int32_t module, uint32_t firstMissing, uint64_t lines,
               const Place* after, const Place& at);
  OpenReport& Open(const LineOrigin& origin, const Place& place);
  // The open report of `origin`, or none: most often the one the last line went to.
  OpenReport* OpenOf(const LineOrigin& origin);
  void Close(std::map<LineOrigin, OpenReport>::iterator open);
  void Fold(Reports::iterator report);
  bool MakeRoomForCreator();
  void AddRecord(OpenReport& open, uint32_t creator, uint32_t size);
  RefusedFrees& RefusalsOf(const LineOrigin& origin);
  // The statistics tables and integrity lines (a checkpoint report's count line is the
  // others' switch's).
  void TakeLiveView(const LogLine& line, const LineOrigin& origin, const Place& place);
  // A heap profile's line, or one that tells a final report's leaks apart.
  void TakeProfile(const ProfileText& line, const LineOrigin& origin, const Place& place);
  // A line of the diagnostics settings: the open report's, else a fault's history.
  void TakeProvenance(const ProvenanceText& line, const LineOrigin& origin, const Place& place);
  void TakeFaultHistory(const ProvenanceText& line, const LineOrigin& origin, const Place& place);
  // An integrity problem just listed: its history follows it, or comes from the report
  // it was found in.
  void BeginProblemHistory(size_t index, const LineOrigin& origin);

  std::deque<std::string> sources_;  // the inputs' names, in the order read
  Reports reports_;                  // those kept in detail and those open, in the order they begin
  uint64_t reportsBegun_ = 0;
  // The closed reports kept in detail, fewest bytes first and of those the latest: the
  // first to fold when another report needs the room.
  std::map<std::pair<uint64_t, uint64_t>, Reports::iterator> closed_;
  // The folded reports per run and module: index into summary_.folded.
  std::map<std::pair<uint32_t, int32_t>, size_t> folded_;
  size_t keptCreators_ = 0;  // the creator tallies held by reports_ and summary_.folded
  std::map<LineOrigin, OpenReport> open_;
  // The report the last line went to, which the next line most often continues.
  LineOrigin lastOpenOrigin_;
  OpenReport* lastOpen_ = nullptr;
  Summary summary_;  // everything but the reports until Finish
  ProfileCollector profiles_;
  // Refused frees per run and module: index into summary_.refusedFrees.
  std::map<std::pair<uint32_t, int32_t>, size_t> refusals_;
  // The statistics tables still open: index into summary_.statistics, or
  // kTableNotListed for one past kListedStatistics.
  static constexpr size_t kTableNotListed = SIZE_MAX;
  std::map<LineOrigin, size_t> openStatistics_;
  size_t statisticsRows_ = 0;  // the rows of all tables listed
  size_t keptAddresses_ = 0;
  std::map<LineOrigin, FaultTarget> faultTargets_;
  uint64_t linesTaken_ = 0;
  // The current run of each process id, and the one of the lines without a process.
  std::unordered_map<int32_t, uint32_t> currentRun_;
  std::optional<uint32_t> noProcessRun_;
  std::map<std::pair<uint32_t, int32_t>, Numbering> numbering_;  // (run, module)
  // The (run, module) pairs kept, at most kKeptPairs, and the last line's.
  std::unordered_set<uint64_t> pairs_;
  uint64_t lastPair_ = UINT64_MAX;
  // The last line's process and run, and its module's numbering, which the next line
  // most often shares.
  std::optional<int32_t> lastProcess_;
  uint32_t lastRun_ = 0;
  bool anyRun_ = false;
  // The numberings of the last few (run, module) pairs: modules of one process take
  // turns in a log, and a search of numbering_ for each line would cost more than the
  // reading.
  struct RecentNumbering {
    std::pair<uint32_t, int32_t> key;
    Numbering* numbering = nullptr;
  };
  static constexpr size_t kRecentNumberings = 4;
  RecentNumbering recent_[kRecentNumberings];
  size_t nextRecent_ = 0;
  Numbering* FindNumbering(const std::pair<uint32_t, int32_t>& key);
};

}  // namespace hoardex_leaks
