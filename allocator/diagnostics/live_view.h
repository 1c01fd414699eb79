// The live view, whatever is set: marks and the reports since them, the figures per
// creator, and the heap's check on demand (IHoardexDiagnostics). With allocation numbers
// on, a mark is an allocation number; without, it is the set of addresses live at that
// moment, so that the paths without numbers stay as they are. Either way the figures of
// the moment come from a walk of the records. Each call decides under the locks, copies
// what it writes, and writes after leaving them.
#pragma once

#include <stdint.h>

#include <vector>

#include "allocator/report_lines.h"
#include "allocator/tracked_allocator.h"
#include "diagnostics.h"
#include "kavro/hoardex_diagnostics.h"
#include "log/log_lock_order.h"
#include "spin_lock.h"
#include "thread_annotations.h"

namespace Kavro {

class LiveView {
 public:
  LiveView(TrackedAllocator& tracked, ReportLines& lines) : tracked_(tracked), lines_(lines) {}
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // The instance's diagnostics (null for none), once, before the first call.
  void Attach(Diagnostics* diagnostics) { diagnostics_ = diagnostics; }

  uint32_t Checkpoint();
  int32_t ReportSince(uint32_t mark);
  int32_t GetCreatorStatistics(uint32_t creatorId, HoardexCreatorStatistics* out);
  int32_t ReportStatistics();
  int32_t CheckHeap();

 private:
  // A record listed, with its side data's number and stack (0 without numbers), read
  // while the map is held.
  struct ListedRecord {
    AllocationRecord record;
    uint32_t number;
    uint32_t stackId;
  };
  // The records of the blocks allocated since `mark`, in no particular order; false for
  // a mark never given.
  bool CollectSince(uint32_t mark, std::vector<ListedRecord>& out) KAVRO_REQUIRES(tracked_.map());
  // The heap profile's lines after a report, with profile=1.
  void WriteProfile(const char* at);

  TrackedAllocator& tracked_;
  ReportLines& lines_;
  Diagnostics* diagnostics_ = nullptr;
  // With no numbers on, a mark is the set of live addresses at that moment, lowest
  // first; mark N is snapshots_[N - 1]. The lock comes after the allocator lock.
  SpinLock marksLock_ KAVRO_ACQUIRED_BEFORE(logLockLevel);
  std::vector<std::vector<uintptr_t>> snapshots_ KAVRO_GUARDED_BY(marksLock_);
};

}  // namespace Kavro
