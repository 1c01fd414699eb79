// Critical sections are recursive locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform.h"

namespace {

// Long enough for a thread that could enter to have entered.
constexpr std::chrono::milliseconds kSettle{50};

TEST(CriticalSection, TheOwnerReentersAndOthersWaitUntilItLeftAsOftenAsItEntered) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);  // the owner again: must not block

  std::atomic<bool> otherEntered{false};
  std::thread other([&] {
    EnterCriticalSection(&section);
    otherEntered = true;
    LeaveCriticalSection(&section);
  });
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(otherEntered) << "entered while the owner held the section twice";
  LeaveCriticalSection(&section);
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(otherEntered) << "entered while the owner still held the section once";
  LeaveCriticalSection(&section);
  other.join();
  EXPECT_TRUE(otherEntered);
  DeleteCriticalSection(&section);
}

}  // namespace
