// Locks for critical sections of a few dozen instructions, as the allocator's map
// updates are: entering costs one atomic exchange and leaving one plain release store,
// against two read-modify-writes for a CRITICAL_SECTION. A thread that finds one held
// spins briefly, then yields its time slice a few times, so that a holder that was
// preempted gets the processor back, and then sleeps in the kernel until the lock is
// left (the leak report holds every shard while it writes a log file): waiters use next
// to no processor time however long the holder stays.
//
// PlainSpinLock is entered once by its holder, which must not enter it again: the
// allocation map's shard lock, whose one re-entry (a thread that holds the whole map)
// the map knows by itself. SpinLock is recursive: its owner may enter again and must
// leave as often as it entered, as with a CRITICAL_SECTION.
//
//   Kavro::SpinLock lock;
//   Kavro::ScopedLock guard(lock);  // entered here, left when guard goes
#pragma once

#include <stdint.h>

#include <atomic>

#include "platform.h"
#include "thread_annotations.h"

namespace Kavro {

class KAVRO_CAPABILITY("spin lock") PlainSpinLock {
 public:
  PlainSpinLock() = default;
  PlainSpinLock(const PlainSpinLock&) = delete;
  PlainSpinLock& operator=(const PlainSpinLock&) = delete;

  // Takes the lock if it is free, without waiting; true when taken.
  bool TryEnter() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
    return held_.exchange(1, std::memory_order_acquire) == 0;
  }

  void Enter() KAVRO_ACQUIRE() {
    if (!TryEnter()) WaitAndTake();
  }

  // Waits until the lock is free and takes it. REQUIRES: not held by this thread.
  void WaitAndTake() KAVRO_ACQUIRE() {
    for (int attempt = 0;; ++attempt) {
      // Reading before exchanging keeps the line shared while the lock stays held.
      if (held_.load(std::memory_order_relaxed) == 0 &&
          held_.exchange(1, std::memory_order_acquire) == 0) {
        return;
      }
      if (attempt < kSpins) {
        YieldProcessor();
      } else if (attempt < kYields) {
        SwitchToThread();
      } else {
        sleepers_.fetch_add(1, std::memory_order_relaxed);
        KavroSleepWhileEqual(&held_, 1);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
      }
    }
  }

  void Leave() KAVRO_RELEASE() {
    held_.store(0, std::memory_order_release);
    // Read without a barrier, so that leaving stays one plain store: a sleeper counted
    // just too late to be seen here wakes by itself after its bounded sleep.
    if (sleepers_.load(std::memory_order_relaxed) != 0) KavroWakeOneSleeper(&held_);
  }

 private:
  // About a microsecond of spinning, far longer than the sections this lock guards;
  // then a few time slices offered to a preempted holder; then sleep.
  static constexpr int kSpins = 64;
  static constexpr int kYields = kSpins + 16;

  std::atomic<uint32_t> held_{0};      // 1 while held; the word sleepers sleep on
  std::atomic<uint32_t> sleepers_{0};  // threads in, or about to be in, a sleep on held_
};

class KAVRO_CAPABILITY("spin lock") SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void Enter() KAVRO_ACQUIRE() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
    const uintptr_t self = KavroCurrentThreadToken();
    if (!lock_.TryEnter()) {
      // Only this thread ever stores its own token, and it clears it before it leaves:
      // seeing it here means this thread holds the lock.
      if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return;
      }
      lock_.WaitAndTake();
    }
    owner_.store(self, std::memory_order_relaxed);
  }

  void Leave() KAVRO_RELEASE() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
    if (depth_ > 0) {
      --depth_;
      return;
    }
    owner_.store(0, std::memory_order_relaxed);
    lock_.Leave();
  }

 private:
  PlainSpinLock lock_;
  std::atomic<uintptr_t> owner_{0};  // the holder's token while held, else 0
  uint32_t depth_ = 0;               // entries beyond the first; the holder's alone
};

}  // namespace Kavro
