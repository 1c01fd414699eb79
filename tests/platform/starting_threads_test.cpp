// A test program waits at its exit until each of its threads has started (Windows
// only; see support/starting_threads.h).
#include "support/starting_threads.h"

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "support/files.h"

namespace kavro_test {
namespace {

DWORD WINAPI ReturnAtOnce(LPVOID /*unused*/) { return 0; }

TEST(StartingThreadsTest, TheWaitLastsWhileAThreadIsStillStarting) {
  const HANDLE thread = CreateThread(nullptr, 0, ReturnAtOnce, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_FALSE(WaitForStartingThreads(100));
  ResumeThread(thread);
  EXPECT_TRUE(WaitForStartingThreads(10000));
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

// Without the wait, the thread is ended before it starts in nearly every run.
TEST(StartingThreadsTest, AProgramThatEndsRightAfterStartingAThreadLetsItStartFirst) {
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    const std::string name =
        "kavro-thread-start-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(run);
    const HANDLE started = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(RunProgram(JoinPath(ExecutableDirectory(), KAVRO_THREAD_START_CHILD_NAME), {name}),
              0);
    EXPECT_EQ(WaitForSingleObject(started, 0), WAIT_OBJECT_0) << "ended before its thread started";
    CloseHandle(started);
  }
}

}  // namespace
}  // namespace kavro_test
