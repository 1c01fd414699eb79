// The allocator's lines of the heap's integrity and its live view (format version 3),
// read from the text of a log helper line:
//   "Damaged guard: Creator:0x<8 hex> Size:<n> Location:0x<hex> Side:<side> Changed:<n>
//   Found:<when>" "Written after free: Creator:0x<8 hex> Size:<n> Location:0x<hex> Changed:<n>
//   Found:<when>" "Freed before: Creator:0x<8 hex> Size:<n> Location:0x<hex>" "Checkpoint report
//   since mark <mark>, block count = <n>" "Creator statistics, creator count = <n>" "Statistics
//   Creator:0x<8 hex> Blocks:<n> Bytes:<n>", with stats=1 followed on the same line by " Peak:<n>
//   Allocations:<n> Allocated:<n> Refused:<n>" "Refused frees of unknown blocks: <n>"
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace hoardex_leaks {

enum class LiveViewKind {
  kNone,
  kDamagedGuard,
  kWrittenAfterFree,
  kFreedBefore,
  kCheckpointCount,
  kStatisticsCount,
  kStatisticsRow,
  kUnknownRefused,
};

// One creator's row of a statistics table; the totals only with stats=1 (`full`).
struct StatisticsRow {
  uint32_t creator = 0;
  uint64_t blocks = 0;
  uint64_t bytes = 0;
  bool full = false;
  uint64_t peakBytes = 0;
  uint64_t allocations = 0;
  uint64_t allocatedBytes = 0;
  uint64_t refusedFrees = 0;
};

struct LiveViewText {
  LiveViewKind kind = LiveViewKind::kNone;
  // kDamagedGuard, kWrittenAfterFree, kFreedBefore: the block.
  uint32_t creator = 0;
  uint32_t size = 0;
  std::string address;  // "0x" and the digits
  std::string side;     // kDamagedGuard
  uint32_t changed = 0;
  std::string found;   // kDamagedGuard, kWrittenAfterFree
  uint32_t mark = 0;   // kCheckpointCount
  uint32_t count = 0;  // kCheckpointCount: blocks; kStatisticsCount: creators
  StatisticsRow row;   // kStatisticsRow
  uint64_t unknownRefused = 0;
};

// Reads `text`, a log helper line's text after its tags; kNone when it is none of these.
LiveViewText ReadLiveViewText(std::string_view text);

}  // namespace hoardex_leaks
