// Debugger output and breakpoints as a test (or a host) sees them through DebugCapture:
// on POSIX the platform's listeners, on Windows the debugger-output and breakpoint
// exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "support/debug_capture.h"

namespace {

// A text of `length` characters that names its sender; a piece of it, or two texts
// run together, would not compare equal to it.
std::string NumberedText(int sender, int number, size_t length) {
  std::string text = "sender " + std::to_string(sender) + " text " + std::to_string(number) + ":";
  while (text.size() < length) text += static_cast<char>('a' + text.size() % 26);
  return text;
}

TEST(DebugOutput, ALongTextArrivesWhole) {
  kavro_test::DebugCapture capture;
  const std::string text = NumberedText(0, 0, 5000);
  OutputDebugStringA(text.c_str());
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{text});
}

TEST(DebugOutput, TextsFromManyThreadsArriveWholeAndOnce) {
  constexpr int kThreads = 8;
  constexpr int kTextsPerThread = 50;
  kavro_test::DebugCapture capture;
  std::vector<std::string> expected;
  expected.reserve(size_t{kThreads} * kTextsPerThread);
  for (int sender = 0; sender < kThreads; ++sender) {
    for (int number = 0; number < kTextsPerThread; ++number) {
      expected.push_back(NumberedText(sender, number, 1500));
    }
  }
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int sender = 0; sender < kThreads; ++sender) {
    threads.emplace_back([sender, &expected] {
      for (int number = 0; number < kTextsPerThread; ++number) {
        OutputDebugStringA(expected[sender * kTextsPerThread + number].c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::string> received = capture.Texts();
  std::sort(received.begin(), received.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(received == expected) << received.size() << " texts received of " << expected.size();
}

TEST(DebugOutput, ABreakpointIsReportedAndExecutionGoesOn) {
  kavro_test::DebugCapture capture;
  DebugBreak();
  OutputDebugStringA("after the first");
  DebugBreak();
  OutputDebugStringA("after the second");
  EXPECT_EQ(capture.BreakCount(), 2);
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"after the first", "after the second"}));
}

}  // namespace
