/*
 * Each update finds the creator's entry without taking a lock, then changes the figures under that
 * entry's own lock, so calls that land on different entries do not wait for each other there.
 */
#include "creator_statistics.h"

namespace Kavro {

CreatorStatistics::Entry& CreatorStatistics::EntryOf(uint32_t creatorId) {
  // The claim has nothing to ready, as an entry's figures start at zero.
  return entries_.EntryOf(creatorId, [](Entry&) {});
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

void CreatorStatistics::Copy(const Entry& entry, HoardexCreatorStatistics& out) {
  // The struct is copied whole under the lock, so its figures belong to one moment.
  ScopedLock guard(entry.lock);
  out = entry.figures;
}

bool CreatorStatistics::Read(uint32_t creatorId, HoardexCreatorStatistics& out) {
  const Entry* entry = entries_.Find(creatorId);
  if (entry == nullptr) return false;
  Copy(*entry, out);
  return true;
}

}  // namespace Kavro
