// Peaks and totals per creator (stats=1): a fixed table of creators, each entry with a
// leaf lock of its own over its counters, so that one atomic exchange a call keeps every
// figure exact (the peak is the highest total of live bytes the entry ever held), and
// threads meet only on a creator they share. The table never moves: an entry is claimed
// for its creator once, by an atomic word, and never given up. Creators beyond the
// table's room share its last entry, reported under kOtherCreators.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "critical_section.h"
#include "kavro/hoardex_diagnostics.h"
#include "spin_lock.h"
#include "thread_annotations.h"

namespace Kavro {

// The creator ID that stands for the creators the table had no room for.
constexpr uint32_t kOtherCreators = 0xFFFFFFFF;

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
  void ForEach(Visit visit) {
    for (Entry& entry : entries_) {
      if (entry.state.load(std::memory_order_acquire) != kInUse) continue;
      HoardexCreatorStatistics figures;
      Copy(entry, figures);
      visit(entry.creatorId, figures);
    }
  }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kClaimed = 1;
  static constexpr uint32_t kInUse = 2;

  struct Entry {
    std::atomic<uint32_t> state{kFree};
    uint32_t creatorId = 0;  // written once, before state becomes kInUse
    SpinLock lock;
    HoardexCreatorStatistics figures KAVRO_GUARDED_BY(lock) = {};
  };

  // The entry of `creatorId`, claimed for it when it is new.
  Entry& EntryOf(uint32_t creatorId);
  Entry* Find(uint32_t creatorId);
  static void Copy(Entry& entry, HoardexCreatorStatistics& out);

  Entry entries_[kCapacity + 1];
  std::atomic<uint64_t> unknownRefused_{0};
};

}  // namespace Kavro
