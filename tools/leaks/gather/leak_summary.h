// What the reader gathers from the logs: the leak reports, each as a tally per creator,
// and the refused frees. Its size is bounded: the details of the largest reports are
// kept and the others are added up per run and module, creators past a cap are added up
// as "other creators", and refused addresses past a cap are only counted.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fault_stacks.h"
#include "live_view_lines.h"
#include "log_line.h"
#include "profile_lines.h"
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

// Where an input line was read: the input's name as given and the line's number, from 1.
struct LinePlace {
  std::string source;
  uint64_t line = 0;
};

// One creator's live blocks and bytes over time, oldest first.
struct ProfileSeries {
  static constexpr size_t kKeptPoints = 256;

  uint32_t creator = 0;
  uint64_t interval = 0;  // the creator's calls one point stands for
  ProfilePoint last;      // its live figures when the profile was written
  std::vector<ProfilePoint> points;
  uint64_t pointsNotKept = 0;
};

// A heap profile (profile=1). It holds the whole run so far each time it is written (the
// final release, ReportStatistics, a mark's report), so of each writer, a module of one
// run, only the latest is kept. What one profile holds is bounded whatever the log says:
// stacks and points past the caps are added up or counted, never kept.
struct HeapProfile {
  // The allocator lists at most 1,280 stacks and keeps series of 1,025 creators.
  static constexpr size_t kKeptStacks = 1280;
  static constexpr size_t kKeptSeries = 1025;

  LineOrigin origin;
  LinePlace start;
  bool totalsSeen = false;
  bool closingSeen = false;
  uint32_t statedStacks = 0;  // the heading's count
  ProfileTotals totals;
  ProfilePoint peak;  // the snapshot the stacks' Peak figures come from
  std::map<uint32_t, StackFigures> stacks;
  StackFigures other;  // the stacks left out by the allocator, and those past kKeptStacks
  uint64_t otherStacks = 0;
  std::vector<ProfileSeries> series;  // in the order written: ascending creator
  uint64_t seriesNotKept = 0;
  ReportStacks frames;  // the listed stacks' frames and their modules

  bool Complete() const { return totalsSeen && closingSeen && stacks.size() == statedStacks; }
};

// The leaks of one final report told apart (reachability=1): per stack of the record that carries
// the line, the direct leaks and what they hold, the indirect blocks; and the report's sums.
struct LeakReachability {
  struct Direct {
    uint64_t leaks = 0;
    uint64_t bytes = 0;  // their own sizes
    uint64_t holds = 0;  // the indirect blocks they hold
    uint64_t heldBytes = 0;
  };
  struct Listed {  // one "Direct leak" line
    uint32_t creator = 0;
    uint32_t size = 0;
    std::string address;
    uint64_t holds = 0;
    uint64_t heldBytes = 0;
  };
  static constexpr size_t kListedDirect = 1000;

  bool any = false;
  bool noMemory = false;                         // the scan had no memory to run in
  std::map<uint32_t, Direct> directByStack;      // stack 0: records without a stack
  std::map<uint32_t, uint64_t> indirectByStack;  // blocks
  std::vector<Listed> listed;  // the first kListedDirect, most bytes first as written
  uint64_t unlisted = 0;
  bool summarySeen = false;
  uint64_t direct = 0;
  uint64_t directBytes = 0;
  uint64_t indirect = 0;
  uint64_t indirectBytes = 0;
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
  CreatorTally total;  // of all its creators, kept as the records are added
  // The records of creators that found no room under kKeptCreators, added up.
  CreatorTally otherCreators;
  // The records' stacks, with the diagnostics settings on.
  ReportStacks stacks;
  // A checkpoint report (the blocks made since a mark, written while the module ran)
  // names its mark; the final leak report has none.
  std::optional<uint32_t> checkpointMark;
  // Opened by a separator that turned out to begin a statistics table or a profile.
  bool discarded = false;
  LeakReachability reachability;

  bool Complete() const {
    return openingSeen && statedCount && closingSeen && records == *statedCount;
  }
  const CreatorTally& Total() const { return total; }
  // What is missing, one phrase each, in the order of the report's lines; empty when
  // the report is complete.
  std::vector<std::string> Problems() const;
};

// Past this many creator tallies held by all reports together, the smallest reports kept
// in detail are folded to make room; when none is left to fold, the records of a further
// creator are added to its report's "other creators".
constexpr size_t kKeptCreators = 100000;
// The details of at most this many reports are kept, those with most bytes; the others
// are added up in FoldedReports. At most kOpenReports reports are open at once: past it,
// the open report of the lowest run, module and thread ends there, incomplete.
constexpr size_t kDetailedReports = 10000;
constexpr size_t kOpenReports = 1000;

// The reports of one run and module whose details were not kept: their number and what
// they add up to, per creator.
struct FoldedReports {
  struct Creator {
    CreatorTally tally;
    uint64_t reports = 0;  // the reports it has blocks in
  };

  uint32_t run = 0;
  int32_t module = 0;
  uint64_t reports = 0;
  uint64_t incomplete = 0;
  CreatorTally total;
  std::unordered_map<uint32_t, Creator> creators;
  Creator otherCreators;
};

// The refused frees of one run and module. Addresses are kept as the log shows them,
// with the number of refusals each; past kListedAddresses distinct addresses of one run
// and module, or kKeptAddresses of all together, the further ones are only counted.
struct RefusedFrees {
  static constexpr size_t kListedAddresses = 1000;
  static constexpr size_t kKeptAddresses = 100000;

  std::optional<int32_t> process;
  int32_t module = 0;
  uint32_t run = 0;
  uint64_t count = 0;
  std::map<std::string, uint64_t, std::less<>> addresses;  // "0x" and digits -> refusals
  uint64_t unlisted = 0;                                   // refusals at addresses not listed

  // `keptOverall` counts the addresses kept by all RefusedFrees of the input.
  void Add(std::string_view address, size_t& keptOverall);
};

// Lines a module's log helper numbered but that the input lacks: the helper numbers the
// file lines of each module of a process from 0, so a gap in the numbers, or a first
// line past 0, is a loss (a file of a rotated set deleted, a line dropped while written).
struct LineLoss {
  uint32_t run = 0;
  int32_t module = 0;
  uint64_t lines = 0;              // how many numbers are missing
  std::optional<LinePlace> after;  // the last line read before the gap; none at the start
  LinePlace at;                    // the first line read after it
  uint32_t firstMissing = 0;       // the number the lost lines begin at
};

// One run of a process: the lines of one process id from the first line of its modules
// to the last. A module's line numbers that begin again at 0 begin a new run of the same
// process id (a process id used again by a later run appending to the same log).
struct ProcessRun {
  std::optional<int32_t> process;  // none: debugger output without process tags
  uint32_t ordinal = 1;            // 1 for the first run of this process id, 2 for the next
  LinePlace first;                 // its first line in the input
  uint64_t lines = 0;              // the lines of the log helper it wrote
  uint64_t lostLines = 0;
  uint64_t allocationFailures = 0;  // "Memory alloc fail!" lines
  uint64_t reportsCut = 0;          // reports ended at the cap of kOpenReports
  uint64_t lastWritten = 0;         // the place of its last line among all lines read
  // What of the live view and the heap's integrity it wrote past what is listed, and
  // its integrity problems, listed or not: a selection of runs counts them again.
  uint64_t checkpointsNotListed = 0;
  uint64_t statisticsNotListed = 0;
  uint64_t problemsNotListed = 0;
  uint64_t damagedBlocks = 0;
  uint64_t blocksFreedTwice = 0;
};

// The log helper writes lines of at most 1023 characters; a line longer than this
// cannot be one of its lines and is skipped without being kept.
constexpr size_t kLongestLine = 4096;

// What the inputs held besides reports and refusals worth telling the reader.
struct InputNotes {
  uint64_t lines = 0;
  std::vector<std::string> cutLastLines;  // inputs whose last line has no line end
  uint64_t longLines = 0;                 // lines too long to be the log helper's
  uint64_t linesPastCaps = 0;  // lines of runs, or of runs and modules, past kKeptRuns, kKeptPairs
};

// At most this many runs, and this many (run, module) pairs, are kept; the lines of
// further ones are only counted, and make the input incomplete.
constexpr size_t kKeptRuns = 10000;
constexpr size_t kKeptPairs = 100000;

// At most this many losses are listed; the lines of further ones are still counted.
constexpr size_t kListedLosses = 1000;

// At most this many checkpoint reports and statistics tables are listed; further ones
// are only counted.
constexpr size_t kListedCheckpoints = 1000;
constexpr size_t kListedStatistics = 1000;
// At most this many rows of all statistics tables together are listed (besides each
// table's own cap); further ones are only counted, by their table.
constexpr size_t kListedStatisticsRows = 100000;

// A statistics table: separator, creator count, one row per creator, separator.
struct StatisticsTable {
  // More rows than the allocator writes (one per creator of its table and the others').
  static constexpr size_t kListedRows = 2000;

  LineOrigin origin;
  LinePlace start;
  bool openingSeen = false;
  uint32_t statedCount = 0;
  bool closingSeen = false;
  std::vector<StatisticsRow> rows;
  uint64_t rowsNotListed = 0;
  std::optional<uint64_t> unknownRefused;  // with stats=1

  bool Complete() const {
    return openingSeen && closingSeen && rows.size() + rowsNotListed == statedCount;
  }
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
  // With stacks on: its allocation's, its free's or its finder's, and the refused call's.
  FaultStacks stacks;

  bool Damaged() const { return kind != LiveViewKind::kFreedBefore; }
};

// The integrity lines read: the first kListedProblems are kept, the rest only counted.
struct IntegrityProblems {
  static constexpr size_t kListedProblems = 1000;

  std::vector<IntegrityProblem> listed;
  uint64_t damaged = 0;  // damaged guards and writes after free, listed or not
  uint64_t freedTwice = 0;
  uint64_t unlisted = 0;

  // False when it is only counted.
  bool Add(IntegrityProblem problem);
};

// A refused free of a block no feature held, or a break at an allocation without a
// debugger, as one line reported it, with the stack that followed it (stacks on).
struct StackedFault {
  static constexpr size_t kListed = 1000;  // of each kind; further ones are passed over

  LineOrigin origin;
  LinePlace place;
  std::string address;      // the refused pointer, as the refusal shows it
  uint32_t allocation = 0;  // a break's allocation number
  FaultStacks stacks;
};

struct Summary {
  // The runs chosen (--process, --last-run), and how many the input held; empty when all
  // were taken.
  std::string selection;
  size_t runsInInput = 0;
  std::vector<ProcessRun> runs;       // in the order they begin in the input
  std::vector<LeakReport> reports;    // those kept in detail, in the order they begin
  std::vector<FoldedReports> folded;  // the others, per run and module
  std::vector<RefusedFrees> refusedFrees;
  std::vector<LineLoss> losses;  // the first kListedLosses, in the order they are found
  uint64_t unlistedLosses = 0;   // further losses, whose lines runs[].lostLines count
  InputNotes notes;
  std::vector<LeakReport> checkpoints;  // checkpoint reports, in the order they end
  uint64_t checkpointsNotListed = 0;
  std::vector<StatisticsTable> statistics;  // in the order they begin
  uint64_t statisticsNotListed = 0;
  IntegrityProblems integrity;
  std::vector<StackedFault> refusedCalls;  // refused frees followed by their stack
  std::vector<StackedFault> breaks;        // breaks without a debugger
  StackCaps stackCaps;                     // what the reports' stacks hold, and what found no room
  // The latest heap profile of each writer, at most kKeptProfiles, in the order they began.
  static constexpr size_t kKeptProfiles = 64;
  std::vector<HeapProfile> profiles;
  uint64_t profilesRead = 0;
  uint64_t profilesNotKept = 0;  // of writers past kKeptProfiles

  // All reports, kept in detail or folded; those of them that are incomplete.
  uint64_t ReportCount() const;
  uint64_t IncompleteReports() const;
};

}  // namespace hoardex_leaks
