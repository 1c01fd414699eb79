// The shard lock is recursive and exclusive, as a CRITICAL_SECTION is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "critical_section.h"
#include "spin_lock.h"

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

}  // namespace
