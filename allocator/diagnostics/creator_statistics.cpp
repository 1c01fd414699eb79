#include "creator_statistics.h"

namespace Kavro {
namespace {

static_assert((CreatorStatistics::kCapacity & (CreatorStatistics::kCapacity - 1)) == 0,
              "a probe wraps by a mask");

// Fibonacci hashing: the top bits of the product pick the entry.
size_t HomeOf(uint32_t creatorId) {
  return static_cast<size_t>((creatorId * 0x9E3779B9u) >> 22) & (CreatorStatistics::kCapacity - 1);
}

}  // namespace

CreatorStatistics::Entry& CreatorStatistics::EntryOf(uint32_t creatorId) {
  constexpr size_t kMask = kCapacity - 1;
  size_t index = HomeOf(creatorId);
  for (size_t step = 0; step < kCapacity; ++step, index = (index + 1) & kMask) {
    Entry& entry = entries_[index];
    uint32_t state = entry.state.load(std::memory_order_acquire);
    if (state == kFree) {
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
  Entry& others = entries_[kCapacity];
  uint32_t state = kFree;
  if (others.state.compare_exchange_strong(state, kClaimed, std::memory_order_acquire)) {
    others.creatorId = kOtherCreators;
    others.state.store(kInUse, std::memory_order_release);
  }
  return others;
}

CreatorStatistics::Entry* CreatorStatistics::Find(uint32_t creatorId) {
  for (Entry& entry : entries_) {
    if (entry.state.load(std::memory_order_acquire) == kInUse && entry.creatorId == creatorId) {
      return &entry;
    }
  }
  return nullptr;
}

void CreatorStatistics::OnAlloc(uint32_t creatorId, uint32_t size) {
  Entry& entry = EntryOf(creatorId);
  ScopedLock guard(entry.lock);
  HoardexCreatorStatistics& figures = entry.figures;
  ++figures.blocks;
  ++figures.allocations;
  figures.allocatedBytes += size;
  figures.bytes += size;
  if (figures.bytes > figures.peakBytes) figures.peakBytes = figures.bytes;
}

void CreatorStatistics::OnFree(uint32_t creatorId, uint32_t size) {
  Entry& entry = EntryOf(creatorId);
  ScopedLock guard(entry.lock);
  --entry.figures.blocks;
  entry.figures.bytes -= size;
}

void CreatorStatistics::OnRefusedFree(uint32_t creatorId) {
  Entry& entry = EntryOf(creatorId);
  ScopedLock guard(entry.lock);
  ++entry.figures.refusedFrees;
}

void CreatorStatistics::Copy(Entry& entry, HoardexCreatorStatistics& out) {
  ScopedLock guard(entry.lock);
  out = entry.figures;
}

bool CreatorStatistics::Read(uint32_t creatorId, HoardexCreatorStatistics& out) {
  Entry* entry = Find(creatorId);
  if (entry == nullptr) return false;
  Copy(*entry, out);
  return true;
}

}  // namespace Kavro
