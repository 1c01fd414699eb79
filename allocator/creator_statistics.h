// Peaks and totals per creator (stats=1), kept without a lock: a fixed table of
// creators whose counters are atomic words, so that threads never wait on each other
// for them and every figure is exact. The peak follows each new total of live bytes as
// the atomic addition returned it, so it is the highest total the counter ever held.
// Creators beyond the table's room share its last entry, reported under kOtherCreators.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "kavro/hoardex_diagnostics.h"

namespace Kavro {

// The creator ID that stands for the creators the table had no room for.
constexpr uint32_t kOtherCreators = 0xFFFFFFFF;

class CreatorStatistics {
 public:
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
  bool Read(uint32_t creatorId, HoardexCreatorStatistics& out) const;
  uint64_t UnknownRefused() const { return unknownRefused_.load(std::memory_order_relaxed); }

  // Calls visit(creatorId, figures) for every creator seen, in the table's order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Entry& entry : entries_) {
      const uint32_t state = entry.state.load(std::memory_order_acquire);
      if (state != kInUse) continue;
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
    std::atomic<uint64_t> blocks{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> peakBytes{0};
    std::atomic<uint64_t> allocations{0};
    std::atomic<uint64_t> allocatedBytes{0};
    std::atomic<uint64_t> refusedFrees{0};
  };

  // The entry of `creatorId`, claimed for it when it is new.
  Entry& EntryOf(uint32_t creatorId);
  const Entry* Find(uint32_t creatorId) const;
  static void Copy(const Entry& entry, HoardexCreatorStatistics& out);

  Entry entries_[kCapacity];
  std::atomic<uint64_t> unknownRefused_{0};
};

}  // namespace Kavro
