// The allocator's heap profile lines (profile=1) and the lines that tell leaks apart
// (reachability=1), read from the text of a log helper line. The profile is a section
// between two separators, written at the final release, at ReportStatistics and at a
// mark's report, each time over the whole run so far:
//   "Heap profile, stack count = <n>"
//   "Profile At:<Final|Statistics|Mark> Sample:<N> Counts:<exact|estimate> Calls:<c> Ms:<t>
//    Blocks:<b> Bytes:<B> Allocations:<a> Allocated:<A> Temporary:<tmp> Peak:<P>"
//   "Profile peak Calls:<c> Ms:<t> Blocks:<b> Bytes:<B>"
//   "Profile Stack:<id> Allocations:<a> Allocated:<A> Blocks:<b> Bytes:<B> Peak:<p> Temporary:<t>"
//   "Profile other Stacks:<k> Allocations:<a> ... Temporary:<t>" (the stacks left out)
//   "Series Creator:0x<8 hex> Points:<m> Interval:<i> Blocks:<b> Bytes:<B>"
//   "Point Calls:<c> Ms:<t> Blocks:<b> Bytes:<B>"
// then the stacks and modules as a leak report carries them. In the final leak report:
//   "Leak:direct Holds:<blocks> Bytes:<bytes>", "Leak:indirect Root:0x<address>" after a record,
//   "Direct leak Creator:0x<8 hex> Size:<n> Location:0x<hex> Holds:<blocks> Bytes:<bytes>",
//   "Leaks Direct:<b> DirectBytes:<B> Indirect:<b> IndirectBytes:<B>",
//   "Leaks not told apart: no memory".
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace hoardex_leaks {

enum class ProfileKind {
  kNone,
  kHeading,
  kTotals,
  kPeak,
  kStack,
  kOther,
  kSeries,
  kPoint,
  kLeakDirect,
  kLeakIndirect,
  kDirectLeak,
  kLeaksSummary,
  kLeaksNotToldApart,
};

// When the profile was written.
enum class ProfileMoment { kFinal, kStatistics, kMark };

// The figures of one stack, or of the stacks left out of the list.
struct StackFigures {
  uint64_t allocations = 0;
  uint64_t allocated = 0;  // bytes
  uint64_t blocks = 0;     // live now
  uint64_t bytes = 0;      // live now
  uint64_t peak = 0;       // bytes live at the peak snapshot
  uint64_t temporary = 0;  // allocations freed before their thread allocated again

  void Add(const StackFigures& other);
};

// The instance's clock and live figures at one moment.
struct ProfilePoint {
  uint64_t calls = 0;
  uint64_t ms = 0;
  uint64_t blocks = 0;
  uint64_t bytes = 0;
};

// The totals of the whole instance, exact whatever the sampling.
struct ProfileTotals {
  ProfileMoment at = ProfileMoment::kFinal;
  uint32_t sample = 1;
  bool estimate = false;  // the per-stack figures are the sampled blocks' times `sample`
  ProfilePoint now;
  uint64_t allocations = 0;
  uint64_t allocated = 0;
  uint64_t temporary = 0;
  uint64_t peak = 0;  // the exact highest total of live bytes
};

struct ProfileText {
  ProfileKind kind = ProfileKind::kNone;
  uint32_t count = 0;     // kHeading: the stacks listed; kOther: the stacks left out
  uint32_t stack = 0;     // kStack
  StackFigures figures;   // kStack, kOther
  ProfileTotals totals;   // kTotals
  ProfilePoint point;     // kPeak, kPoint; kSeries: the creator's live figures now
  uint32_t creator = 0;   // kSeries, kDirectLeak
  uint32_t points = 0;    // kSeries
  uint64_t interval = 0;  // kSeries: the creator's calls one point stands for
  uint32_t size = 0;      // kDirectLeak
  std::string address;    // kDirectLeak: the block; kLeakIndirect: the direct leak holding it
  uint64_t holds = 0;     // kLeakDirect, kDirectLeak: the indirect blocks held
  uint64_t heldBytes = 0;
  // kLeaksSummary
  uint64_t direct = 0;
  uint64_t directBytes = 0;
  uint64_t indirect = 0;
  uint64_t indirectBytes = 0;
};

// Reads `text`, a log helper line's text after its tags; kNone when it is none of these.
ProfileText ReadProfileText(std::string_view text);

}  // namespace hoardex_leaks
