/*
 * Stores held blocks in a circular array where the i-th oldest sits at (head_ + i) %
 * ringCapacity_. Adding and taking out both adjust held_, the byte total that decides which blocks
 * are due; freeing their memory is left to the caller.
 */
#include "quarantine_ring.h"

#include <new>

namespace Kavro {

QuarantineRing::~QuarantineRing() { ::operator delete(ring_); }

// Copies the entries out in age order, so head_ can restart at 0; a failed allocation leaves the
// ring as it was.
bool QuarantineRing::Grow() {
  const size_t capacity = ringCapacity_ == 0 ? 64 : ringCapacity_ * 2;
  auto* fresh = static_cast<QuarantinedBlock*>(
      ::operator new(capacity * sizeof(QuarantinedBlock), std::nothrow));
  if (fresh == nullptr) return false;
  for (size_t i = 0; i < count_; ++i) fresh[i] = ring_[(head_ + i) % ringCapacity_];
  ::operator delete(ring_);
  ring_ = fresh;
  ringCapacity_ = capacity;
  head_ = 0;
  return true;
}

size_t QuarantineRing::Hold(const QuarantinedBlock& entry, QuarantinedBlock* due, size_t room,
                            QuarantinedBlock& next) {
  ScopedLock guard(lock_);
  next = QuarantinedBlock{};
  // A new ring has both at 0, so Grow runs before the first modulo, which would otherwise divide
  // by zero.
  if (count_ == ringCapacity_ && !Grow()) return kNotHeld;
  ring_[(head_ + count_) % ringCapacity_] = entry;
  ++count_;
  held_ += entry.size;
  // With capacity 100 and 90 held, an entry of 30 makes 120, and an oldest block of 40 leaves, for
  // 80.
  size_t taken = 0;
  while (taken < room && count_ > 0 && held_ > capacity_) due[taken++] = PopOldest();
  if (count_ > 0) next = ring_[head_];
  return taken;
}

QuarantinedBlock QuarantineRing::PopOldest() {
  const QuarantinedBlock oldest = ring_[head_];
  head_ = (head_ + 1) % ringCapacity_;
  --count_;
  held_ -= oldest.size;
  return oldest;
}

bool QuarantineRing::TakeOldest(bool all, QuarantinedBlock& out) {
  ScopedLock guard(lock_);
  if (count_ == 0 || (!all && held_ <= capacity_)) return false;
  out = PopOldest();
  return true;
}

bool QuarantineRing::Find(const void* block, QuarantinedBlock& out) {
  ScopedLock guard(lock_);
  for (size_t i = 0; i < count_; ++i) {
    const QuarantinedBlock& entry = ring_[(head_ + i) % ringCapacity_];
    if (entry.block == block) {
      out = entry;
      return true;
    }
  }
  return false;
}

}  // namespace Kavro
