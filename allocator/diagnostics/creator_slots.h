// A fixed table of entries per creator that never moves: an entry is claimed for its
// creator once, by an atomic word, and never given up, so that threads meet only on a
// creator they share. Creators beyond the table's room share its last entry, under
// kOtherCreators. The statistics per creator and the profile's series keep their
// entries in it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

namespace Kavro {

// The creator ID that stands for the creators the table had no room for.
constexpr uint32_t kOtherCreators = 0xFFFFFFFF;

template <typename Entry, size_t kCapacity>
class CreatorSlots {
  static_assert((kCapacity & (kCapacity - 1)) == 0, "a probe wraps by a mask");

 public:
  CreatorSlots() = default;
  CreatorSlots(const CreatorSlots&) = delete;
  CreatorSlots& operator=(const CreatorSlots&) = delete;

  // The entry of `creatorId`, claimed for it when it is new: `claim(entry)` readies a
  // new entry before any other thread may use it.
  template <typename Claim>
  Entry& EntryOf(uint32_t creatorId, Claim claim) {
    constexpr size_t kMask = kCapacity - 1;
    // Fibonacci hashing: the top bits of the product pick the entry.
    size_t index = static_cast<size_t>((creatorId * 0x9E3779B9u) >> 22) & kMask;
    for (size_t step = 0; step < kCapacity; ++step, index = (index + 1) & kMask) {
      Slot& slot = slots_[index];
      uint32_t state = slot.state.load(std::memory_order_acquire);
      if (state == kFree &&
          slot.state.compare_exchange_strong(state, kClaimed, std::memory_order_acquire)) {
        return Ready(slot, creatorId, claim);
      }
      // Another thread is readying the entry: wait until its creator is readable.
      while (state == kClaimed) state = slot.state.load(std::memory_order_acquire);
      if (slot.creatorId == creatorId) return slot.entry;
    }
    Slot& others = slots_[kCapacity];
    uint32_t state = kFree;
    if (others.state.compare_exchange_strong(state, kClaimed, std::memory_order_acquire)) {
      return Ready(others, kOtherCreators, claim);
    }
    while (others.state.load(std::memory_order_acquire) == kClaimed) {
    }
    return others.entry;
  }

  // The entry of `creatorId`, or null when it was never seen.
  Entry* Find(uint32_t creatorId) {
    for (Slot& slot : slots_) {
      if (slot.state.load(std::memory_order_acquire) == kInUse && slot.creatorId == creatorId) {
        return &slot.entry;
      }
    }
    return nullptr;
  }

  // Calls visit(creatorId, entry) for every entry in use, in the table's order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : slots_) {
      if (slot.state.load(std::memory_order_acquire) == kInUse) visit(slot.creatorId, slot.entry);
    }
  }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kClaimed = 1;
  static constexpr uint32_t kInUse = 2;

  struct Slot {
    std::atomic<uint32_t> state{kFree};
    uint32_t creatorId = 0;  // written once, before state becomes kInUse
    Entry entry;
  };

  template <typename Claim>
  static Entry& Ready(Slot& slot, uint32_t creatorId, Claim& claim) {
    slot.creatorId = creatorId;
    claim(slot.entry);
    slot.state.store(kInUse, std::memory_order_release);
    return slot.entry;
  }

  Slot slots_[kCapacity + 1];
};

}  // namespace Kavro
