// A recursive lock for critical sections of a few dozen instructions, as the
// allocator's map updates are: entering costs one atomic exchange and leaving one plain
// release store, against two read-modify-writes for a CRITICAL_SECTION. A thread that
// finds it held spins briefly and then yields its time slice until it is free, so that
// a holder that was preempted gets the processor back; it never sleeps in the kernel.
// Its owner may enter again and must leave as often as it entered, as with a
// CRITICAL_SECTION.
//
//   Kavro::SpinLock lock;
//   Kavro::ScopedLock guard(lock);  // entered here, left when guard goes
#pragma once

#include <stdint.h>

#include <atomic>

#include "platform.h"
#include "thread_annotations.h"

namespace Kavro {

class KAVRO_CAPABILITY("spin lock") SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void Enter() KAVRO_ACQUIRE() {
    const uintptr_t self = KavroCurrentThreadToken();
    if (held_.exchange(true, std::memory_order_acquire)) {
      // Only this thread ever stores its own token, and it clears it before it leaves:
      // seeing it here means this thread holds the lock.
      if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
      }
      WaitAndTake();
    }
    owner_.store(self, std::memory_order_relaxed);
  }

  void Leave() KAVRO_RELEASE() {
    if (depth_ > 0) {
      --depth_;
      return;
    }
    owner_.store(0, std::memory_order_relaxed);
    held_.store(false, std::memory_order_release);
  }

 private:
  // About a microsecond of spinning: far longer than the sections this lock guards, far
  // shorter than a time slice.
  static constexpr int kSpins = 64;

  void WaitAndTake() {
    for (int attempt = 0;; ++attempt) {
      // Reading before exchanging keeps the line shared while the lock stays held.
      if (!held_.load(std::memory_order_relaxed) &&
          !held_.exchange(true, std::memory_order_acquire)) {
        return;
      }
      if (attempt < kSpins) {
        YieldProcessor();
      } else {
        SwitchToThread();
      }
    }
  }

  std::atomic<bool> held_{false};
  std::atomic<uintptr_t> owner_{0};  // the holder's token while held, else 0
  uint32_t depth_ = 0;               // entries beyond the first; the holder's alone
};

}  // namespace Kavro
