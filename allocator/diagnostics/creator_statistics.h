// Peaks and totals per creator (stats=1): a fixed table of creators (creator_slots.h),
// each entry with a leaf lock of its own over its counters, so that one atomic exchange a
// call keeps every figure exact (the peak is the highest total of live bytes the entry
// ever held), and threads meet only on a creator they share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "creator_slots.h"
#include "critical_section.h"
#include "kavro/hoardex_diagnostics.h"
#include "spin_lock.h"
#include "thread_annotations.h"

namespace Kavro {

class CreatorStatistics {
 public:
  // The creators with an entry of their own; one more entry holds the others.
  static constexpr size_t kCapacity = 1024;

  CreatorStatistics() = default;
  CreatorStatistics(const CreatorStatistics&) = delete;
  CreatorStatistics& operator=(const CreatorStatistics&) = delete;

  void OnAlloc(uint32_t creatorId, uint32_t size);
  void OnFree(uint32_t creatorId, uint32_t size);
  void OnRefusedFree(uint32_t creatorId);
  // A refused free of a pointer that is no block of the allocator: no creator to count.
  void OnRefusedUnknown() { unknownRefused_.fetch_add(1, std::memory_order_relaxed); }

  // The figures of `creatorId`; false when it was never seen.
  bool Read(uint32_t creatorId, HoardexCreatorStatistics& out);
  uint64_t UnknownRefused() const { return unknownRefused_.load(std::memory_order_relaxed); }

  // Calls visit(creatorId, figures) for every creator seen, in the table's order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    entries_.ForEach([&visit](uint32_t creatorId, const Entry& entry) {
      HoardexCreatorStatistics figures;
      Copy(entry, figures);
      visit(creatorId, figures);
    });
  }

 private:
  struct Entry {
    mutable SpinLock lock;
    HoardexCreatorStatistics figures KAVRO_GUARDED_BY(lock) = {};
  };

  // The entry of `creatorId`, claimed for it when it is new.
  Entry& EntryOf(uint32_t creatorId);
  static void Copy(const Entry& entry, HoardexCreatorStatistics& out);

  CreatorSlots<Entry, kCapacity> entries_;
  std::atomic<uint64_t> unknownRefused_{0};
};

}  // namespace Kavro
