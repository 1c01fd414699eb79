// The shard lock is recursive and exclusive, as a CRITICAL_SECTION is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "critical_section.h"
#include "spin_lock.h"
#include "thread_cpu_time.h"

namespace {

// Long enough for a thread that could enter to have entered.
constexpr std::chrono::milliseconds kSettle{50};

// clang's lock analysis takes no lock as recursive: these enter and leave it again on
// purpose.
void Enter(Kavro::SpinLock& lock) KAVRO_NO_THREAD_SAFETY_ANALYSIS { lock.Enter(); }
void Leave(Kavro::SpinLock& lock) KAVRO_NO_THREAD_SAFETY_ANALYSIS { lock.Leave(); }

TEST(SpinLock, TheOwnerReentersAndOthersWaitUntilItLeftAsOftenAsItEntered) {
  Kavro::SpinLock lock;
  Enter(lock);
  Enter(lock);  // the owner again: must not block

  std::atomic<bool> otherEntered{false};
  std::thread other([&] {
    Kavro::ScopedLock guard(lock);
    otherEntered = true;
  });
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(otherEntered) << "entered while the owner held the lock twice";
  Leave(lock);
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(otherEntered) << "entered while the owner still held the lock once";
  Leave(lock);
  other.join();
  EXPECT_TRUE(otherEntered);
}

// More threads than this machine may have processors, so that holders are preempted
// and waiters must yield: no increment is lost and no thread is starved for good.
TEST(SpinLock, ThreadsContendingForItNeverLoseAnUpdate) {
  constexpr int kThreads = 32;
  constexpr int kRounds = 20000;
  Kavro::SpinLock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&]() KAVRO_NO_THREAD_SAFETY_ANALYSIS {  // enters twice
      for (int round = 0; round < kRounds; ++round) {
        Kavro::ScopedLock outer(lock);
        Kavro::ScopedLock inner(lock);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

// A holder that stays long, as the leak report does while it writes a log file: its
// waiters spin for a moment and then sleep, using next to no processor time.
TEST(SpinLock, WaitersSleepWhileTheHolderStaysLong) {
  constexpr int kWaiters = 3;
  constexpr auto kHold = std::chrono::milliseconds(600);
  Kavro::SpinLock lock;
  std::atomic<int> waiting{0};
  std::vector<double> used(kWaiters, 0.0);
  std::vector<std::thread> waiters;
  double wall = 0;
  {
    Kavro::ScopedLock held(lock);
    for (int w = 0; w < kWaiters; ++w) {
      waiters.emplace_back([&, w] {
        const double start = kavro_test::ThreadCpuSeconds();
        waiting.fetch_add(1);
        { Kavro::ScopedLock guard(lock); }
        used[w] = kavro_test::ThreadCpuSeconds() - start;
      });
    }
    while (waiting.load() < kWaiters) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kHold);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  for (std::thread& waiter : waiters) waiter.join();
  double total = 0;
  for (double seconds : used) total += seconds;
  std::printf("%d waiters used %.3f s of processor time while the holder held %.3f s\n", kWaiters,
              total, wall);
  // A tenth of the time waited leaves ample room for a loaded machine's spinning phase.
  EXPECT_LT(total, 0.1 * kWaiters * wall);
}

}  // namespace
