// The log lock that the factory component hands out: it serialises whole lines.
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "critical_section.h"
#include "log_fixture.h"

namespace kavro_test {
namespace {

// Builds one part of a message, such as "thread 3"; two of them joined name the thread and the
// line, so no two messages in the test are alike.
std::string Numbered(const char* what, int number) { return what + std::to_string(number); }

// Eight threads write 50 lines each, so the file must hold 400. All the expected messages go into
// a set and each line read takes its own out, so a torn line matches nothing and a repeated one
// finds its message already gone.
TEST_F(LogTest, ThreadsLoggingAtOnceWriteWholeLinesNumberedWithoutGapsOrRepeats) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 50;
  OpenFile file(scratch.Write("log.txt", ""));
  Kavro::CriticalSection lock;  // a log lock as a factory component owns one
  const TimeSpan span;
  LogProbe* probe = CreateBound(0, 1, file.handle(), Kavro::kDefaultLogSizeLimit, lock.Native());
  std::vector<DWORD> threadIds(kThreads);
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own element, and the main thread reads them after the joins.
      threadIds[t] = GetCurrentThreadId();
      // The threads count themselves in and spin until all eight have arrived; otherwise early
      // ones could finish before the others start, and the lock would hardly be contended.
      started.fetch_add(1);
      while (started.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kLinesEach; ++i) {
        Log(probe, Numbered("thread ", t) + Numbered(" line ", i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> messages;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLinesEach; ++i) {
      messages.insert(MessageText(threadIds[t], kFirstModuleId,
                                  Numbered("thread ", t) + Numbered(" line ", i)));
    }
  }
  // In file order the lines are numbered 0, 1, 2, ...; each is one whole message.
  const std::string text = file.Text();
  const std::string processTag = "[P" + std::to_string(GetCurrentProcessId()) + "]";
  size_t offset = 0;
  for (int32_t number = 0; number < kThreads * kLinesEach; ++number) {
    const size_t end = text.find('\n', offset);
    ASSERT_NE(end, std::string::npos) << "line " << number << " is missing";
    // The line keeps its newline, because the messages in the set end with one too.
    const std::string line = text.substr(offset, end + 1 - offset);
    const size_t tag = line.find(processTag);
    ASSERT_NE(tag, std::string::npos) << line;
    const std::string message = line.substr(tag + processTag.size());
    ASSERT_EQ(messages.erase(message), 1u) << "unexpected or repeated: " << line;
    // The set ignores order, so this also compares the number and time in front of the message.
    ASSERT_EQ(line, span.Expect(line, {{number, message}}));
    offset = end + 1;
  }
  EXPECT_EQ(offset, text.size());
  EXPECT_EQ(LineCounter(), kThreads * kLinesEach);
  EXPECT_EQ(BytesWritten(), text.size());
}

TEST_F(LogTest, LockLogHoldsOtherThreadsLinesBackUntilUnlockLog) {
  OpenFile file(scratch.Write("log.txt", ""));
  Kavro::CriticalSection lock;  // a log lock as a factory component owns one
  const TimeSpan span;
  LogProbe* probe = CreateBound(0, 1, file.handle(), Kavro::kDefaultLogSizeLimit, lock.Native());
  LockLog(probe);
  Log(probe, "holder");  // the lock is recursive: its holder may log
  DWORD otherId = 0;
  std::thread other([&] {
    otherId = GetCurrentThreadId();
    Log(probe, "other");
  });
  // The pause gives the other thread time to reach the lock; if it were not held back, its line
  // would show in the text read next.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string whileHeld = file.Text();
  UnlockLog(probe);
  // The join must follow the unlock, or it would wait for a thread that is itself waiting, and
  // must precede the reading of otherId.
  other.join();
  const ExpectedLine holderLine{0, MessageText(kFirstModuleId, "holder")};
  EXPECT_EQ(whileHeld, span.Expect(whileHeld, {holderLine}));
  EXPECT_EQ(
      file.Text(),
      span.Expect(file.Text(), {holderLine, {1, MessageText(otherId, kFirstModuleId, "other")}}));
}

}  // namespace
}  // namespace kavro_test
