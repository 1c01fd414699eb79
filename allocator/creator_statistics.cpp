/*
 * Each event of a creator updates the atomic counters of one table entry. Writers go through
 * EntryOf, which hashes the ID, probes for its entry and claims a free one if needed; Read goes
 * through Find, which only looks and claims nothing. In a probed entry the release store of kInUse
 * publishes the ID that acquire loads then compare, while the counters are independent sums and
 * need no ordering.
 */
#include "creator_statistics.h"

namespace Kavro {
namespace {

// The shift leaves ten bits, 0 to 1023, and the remainder keeps the result off the shared last
// entry: ID 1 gives 632, and 1023 wraps to 0.
size_t HomeOf(uint32_t creatorId) {
  return static_cast<size_t>((creatorId * 0x9E3779B9u) >> 22) % (CreatorStatistics::kCapacity - 1);
}

}  // namespace

CreatorStatistics::Entry& CreatorStatistics::EntryOf(uint32_t creatorId) {
  // The last entry is the others' and is never probed: the probe covers the rest.
  constexpr size_t kProbed = kCapacity - 1;
  size_t index = HomeOf(creatorId);
  for (size_t step = 0; step < kProbed; ++step, index = (index + 1) % kProbed) {
    Entry& entry = entries_[index];
    uint32_t state = entry.state.load(std::memory_order_acquire);
    if (state == kFree) {
      // One thread wins the claim; a loser gets the current state in `state` and goes on to wait
      // and compare IDs, as the winner may be claiming for the same creator.
      if (entry.state.compare_exchange_strong(state, kClaimed, std::memory_order_acquire)) {
        entry.creatorId = creatorId;
        entry.state.store(kInUse, std::memory_order_release);
        return entry;
      }
    }
    // Another thread is writing the entry's creator: wait for it to be readable.
    while (state == kClaimed) state = entry.state.load(std::memory_order_acquire);
    if (entry.creatorId == creatorId) return entry;
  }
  Entry& others = entries_[kProbed];
  uint32_t state = kFree;
  if (others.state.compare_exchange_strong(state, kInUse, std::memory_order_acq_rel)) {
    others.creatorId = kOtherCreators;
  }
  return others;
}

const CreatorStatistics::Entry* CreatorStatistics::Find(uint32_t creatorId) const {
  for (const Entry& entry : entries_) {
    if (entry.state.load(std::memory_order_acquire) == kInUse && entry.creatorId == creatorId) {
      return &entry;
    }
  }
  return nullptr;
}

void CreatorStatistics::OnAlloc(uint32_t creatorId, uint32_t size) {
  Entry& entry = EntryOf(creatorId);
  entry.blocks.fetch_add(1, std::memory_order_relaxed);
  entry.allocations.fetch_add(1, std::memory_order_relaxed);
  entry.allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  // fetch_add returns the total before this call, so size is added again: 100 live and 50 more
  // make 150, which raises a peak of 120.
  const uint64_t live = entry.bytes.fetch_add(size, std::memory_order_relaxed) + size;
  uint64_t peak = entry.peakBytes.load(std::memory_order_relaxed);
  while (live > peak &&
         !entry.peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

// Entries are never given up, so the ID given to OnAlloc leads here to the entry that counted the
// block.
void CreatorStatistics::OnFree(uint32_t creatorId, uint32_t size) {
  Entry& entry = EntryOf(creatorId);
  entry.blocks.fetch_sub(1, std::memory_order_relaxed);
  entry.bytes.fetch_sub(size, std::memory_order_relaxed);
}

void CreatorStatistics::OnRefusedFree(uint32_t creatorId) {
  EntryOf(creatorId).refusedFrees.fetch_add(1, std::memory_order_relaxed);
}

void CreatorStatistics::Copy(const Entry& entry, HoardexCreatorStatistics& out) {
  out.blocks = entry.blocks.load(std::memory_order_relaxed);
  out.bytes = entry.bytes.load(std::memory_order_relaxed);
  out.peakBytes = entry.peakBytes.load(std::memory_order_relaxed);
  out.allocations = entry.allocations.load(std::memory_order_relaxed);
  out.allocatedBytes = entry.allocatedBytes.load(std::memory_order_relaxed);
  out.refusedFrees = entry.refusedFrees.load(std::memory_order_relaxed);
}

bool CreatorStatistics::Read(uint32_t creatorId, HoardexCreatorStatistics& out) const {
  const Entry* entry = Find(creatorId);
  if (entry == nullptr) return false;
  Copy(*entry, out);
  return true;
}

}  // namespace Kavro
