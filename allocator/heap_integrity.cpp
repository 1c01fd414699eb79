/*
 * Counts bytes that differ from a fill value, and queues freed blocks by age with the sum of their
 * sizes. Hold only adds, so the caller brings the sum back within capacity by calling TakeOldest
 * until it returns false.
 */
#include "heap_integrity.h"

#include <new>

namespace Kavro {

uint32_t CountChanged(const unsigned char* bytes, size_t count, unsigned char expected) {
  uint32_t changed = 0;
  for (size_t i = 0; i < count; ++i) changed += bytes[i] != expected ? 1 : 0;
  return changed;
}

bool Quarantine::Hold(const QuarantinedBlock& entry) {
  ScopedLock guard(lock_);
  try {
    blocks_.push_back(entry);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Added only after the entry is in, so a failed Hold leaves the sum right.
  held_ += entry.size;
  return true;
}

bool Quarantine::TakeOldest(bool all, QuarantinedBlock& out) {
  ScopedLock guard(lock_);
  if (blocks_.empty() || (!all && held_ <= capacity_)) return false;
  out = blocks_.front();
  blocks_.pop_front();
  held_ -= out.size;
  return true;
}

bool Quarantine::Find(const void* block, QuarantinedBlock& out) {
  ScopedLock guard(lock_);
  for (const QuarantinedBlock& entry : blocks_) {
    if (entry.block == block) {
      out = entry;
      return true;
    }
  }
  return false;
}

}  // namespace Kavro
