// The plain tracked allocator: the records of the live blocks, a block recorded when it
// is handed out, its record erased when it is freed or the free refused, and the leak
// report of what is still recorded at the end. It knows nothing of the diagnostics: the
// leak report gives each record to a hook, which may add lines after the record's.
//
// Locks (allocation_map.h): Record and Free hold the lock of their block's shard for the
// map update only, and call out of the module (the refusal's line) after leaving it, so
// that such a call never holds one shard while it may wait for another. The leak report
// holds them all, as one recursive lock would be held: it is taken first, the log lock
// second.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "allocation_map.h"
#include "context/debug_message.h"
#include "log/report_texts.h"
#include "report_lines.h"

namespace Kavro {

class TrackedAllocator {
 public:
  TrackedAllocator() = default;
  TrackedAllocator(const TrackedAllocator&) = delete;
  TrackedAllocator& operator=(const TrackedAllocator&) = delete;

  // Sets the record of a block just obtained; false when it could not be recorded (no
  // memory for a larger table, or a shard frozen by a report). Inline: Alloc makes this
  // call on every block.
  bool Record(uint32_t creatorId, void* block, uint32_t size) {
    return allocations_.Record({creatorId, block, size});
  }

  // Free's result: 1 when the block's record was erased (calling giveBack() or
  // giveBack(record) for the block under the shard's lock), for null, and for a block
  // held by a leak report that had no memory for its copy; else 0, after calling
  // refuse(block) with no lock held.
  template <typename GiveBack, typename Refuse>
  int32_t Free(void* block, GiveBack giveBack, Refuse refuse) {
    AllocationShard& shard = allocations_.ShardOf(block);
    // The record's slot and the block's first bytes, which the free store reads when it
    // takes the block back, are likely cache misses of their own: start both now, so
    // that they overlap each other and the lock.
    shard.Prefetch(block);
    PreFetchCacheLine(PF_TEMPORAL_LEVEL_1, block);
    {
      AllocationMap::ShardGuard guard(allocations_, shard);
      if (shard.Erase(block, giveBack)) return 1;
      // Within a leak report that had no memory for its copy: the block stays allocated
      // and listed, as the allocator's destruction leaves every recorded block.
      if (shard.Frozen() && shard.HoldsFrozen(block)) return 1;
    }
    if (block == nullptr) return 1;
    // After leaving the shard's lock: the log helper may call out of the module (the
    // factory's rotation, a debugger-output hook) into code that calls the allocator
    // again and needs another shard, whose holder may be waiting for the log lock.
    refuse(block);
    return 0;
  }

  // The refusal's line.
  static void WriteRefusal(ReportLines& lines, const void* block) {
    lines.Write(ReportText::kRefusedFreeFormat, FormatAddress(block, HexCase::kUpper).digits);
  }

  // The leak report of the records held now, lowest address first, each record's line
  // followed by what onRecord(record) writes, and what onEnd() writes before the
  // closing separator; nothing when none is held. The whole map is held across the
  // report, as one recursive lock would be: Alloc and Free that the lines' calls out of
  // the module make on this thread get in, and change the tables but not the list,
  // which is fixed before the first line.
  template <typename OnRecord, typename OnEnd>
  void ReportLeaks(ReportLines& lines, OnRecord onRecord, OnEnd onEnd) {
    ScopedLock whole(allocations_);
    const auto heading = [&lines](size_t count) {
      lines.Write("%s", ReportText::kLeakSeparator);
      lines.Write(ReportText::kBlockCountFormat, static_cast<int>(count));
    };
    const auto line = [&lines, &onRecord](const AllocationRecord& record) {
      // The size is unsigned: sizes of 2 GiB and more must not read as negative.
      lines.Write(ReportText::kRecordFormat, record.creatorId, record.size,
                  FormatAddress(record.block, HexCase::kLower).digits);
      onRecord(record);
    };
    if (allocations_.ReportAscending(heading, line) == 0) return;
    onEnd();
    lines.Write("%s", ReportText::kLeakSeparator);
  }

  // The records, for the live view and the checks: ScopedLock on it holds them all.
  AllocationMap& map() { return allocations_; }

 private:
  AllocationMap allocations_;
};

}  // namespace Kavro
