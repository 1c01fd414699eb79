// The quarantine's ring of freed blocks held back (quarantine=BYTES), first in, first
// out, with what each block's record and side data said.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "log/log_lock_order.h"
#include "spin_lock.h"
#include "thread_annotations.h"

namespace Kavro {

// A freed block held back: its address as the caller had it, what its record and its
// side data said, and the stack of its free (kNoStack when none was captured). A
// refused free reads its history from here, never from the block, which another thread
// may be giving back meanwhile.
struct QuarantinedBlock {
  unsigned char* block;
  uint32_t creatorId;
  uint32_t size;
  uint32_t number;
  uint32_t allocStack;
  uint32_t freeStack;
};

// First in, first out, up to a number of bytes (the blocks' sizes), in a ring that
// doubles when full. Its lock is a leaf but for the log lock: it comes after the
// allocator lock and before the log lock.
class QuarantineRing {
 public:
  // Hold's result when no memory was left for the entry.
  static constexpr size_t kNotHeld = ~size_t{0};

  explicit QuarantineRing(uint32_t capacity) : capacity_(capacity) {}
  ~QuarantineRing();
  QuarantineRing(const QuarantineRing&) = delete;
  QuarantineRing& operator=(const QuarantineRing&) = delete;

  // Holds `entry` and takes out, oldest first, up to `room` blocks that must leave now
  // that it holds more than its capacity, into `due`: how many, or kNotHeld (holding
  // nothing and taking nothing) when no memory is left for it. `next` becomes the
  // oldest entry still held (its block null for none), likely the next to leave: a hint
  // only, since another thread may take it out meanwhile.
  size_t Hold(const QuarantinedBlock& entry, QuarantinedBlock* due, size_t room,
              QuarantinedBlock& next);
  // Takes the oldest block out while the quarantine holds more than its capacity, or,
  // with `all`, while it holds any. False when none is due.
  bool TakeOldest(bool all, QuarantinedBlock& out);
  // The entry of `block`, if the quarantine holds it.
  bool Find(const void* block, QuarantinedBlock& out);

  // Calls visit(entry) for each block held, oldest first, under the quarantine's lock.
  template <typename Visit>
  void ForEach(Visit visit) {
    ScopedLock guard(lock_);
    for (size_t i = 0; i < count_; ++i) visit(ring_[(head_ + i) % ringCapacity_]);
  }

 private:
  bool Grow() KAVRO_REQUIRES(lock_);
  QuarantinedBlock PopOldest() KAVRO_REQUIRES(lock_);

  const uint64_t capacity_;
  SpinLock lock_ KAVRO_ACQUIRED_BEFORE(logLockLevel);
  QuarantinedBlock* ring_ KAVRO_GUARDED_BY(lock_) = nullptr;
  size_t ringCapacity_ KAVRO_GUARDED_BY(lock_) = 0;
  size_t head_ KAVRO_GUARDED_BY(lock_) = 0;
  size_t count_ KAVRO_GUARDED_BY(lock_) = 0;
  uint64_t held_ KAVRO_GUARDED_BY(lock_) = 0;
};

}  // namespace Kavro
