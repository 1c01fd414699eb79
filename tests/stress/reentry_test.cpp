// A factory component that calls back into the allocator from inside the log helper:
// its RotateLogFile frees a null pointer and allocates and frees a block while the
// caller holds the log lock. Two threads refuse foreign pointers at once, so each of
// them rotates the log at every line. One recursive allocator lock carries such a
// program through; the allocator must too, and it must never leave a thread waiting
// for another that waits for it.
#include <chrono>
#include <string>
#include <thread>

#include "stress_fixture.h"
#include "support/watchdog.h"

namespace kavro_test {
namespace {

// Addresses in the first 64 KiB, which neither system ever hands out: nearest the null
// pointer, whose record the callback looks for.
constexpr uintptr_t kLowForeign = 0x10;
constexpr uintptr_t kForeignStride = 0x1000;
constexpr int kLowForeignCount = 15;

struct Callback {
  HANDLE file;
  std::atomic<Kavro::IHoardex*> allocator{nullptr};  // once it has been created
  std::atomic<int64_t> calls{0};
  std::atomic<int64_t> wrongResults{0};
};

HANDLE AllocateWhileRotating(void* context) {
  auto* callback = static_cast<Callback*>(context);
  Kavro::IHoardex* allocator = callback->allocator.load();
  if (allocator != nullptr) {
    callback->calls.fetch_add(1);
    if (allocator->Free(nullptr) != 1) callback->wrongResults.fetch_add(1);
    void* block = allocator->Alloc(0x77, 24);
    if (block == nullptr || allocator->Free(block) != 1) callback->wrongResults.fetch_add(1);
  }
  return callback->file;
}

// Waits for `finished` to reach `count`; a program that stops for good fails the whole
// test process here.
void AwaitOrFail(const std::atomic<int>& finished, int count, const char* what) {
  AwaitOrExit([&] { return finished.load() >= count; }, 60,
              [what] { return std::string(what) + " (a deadlock)"; });
}

TEST_F(StressTest, RotationThatCallsTheAllocatorWhileTwoThreadsRefusePointers) {
  const int64_t refusals = StressCount(2000);
  // A one-byte limit: every line asks the factory component for the next file.
  factory.SetLogBinding(0, 1, 1, logLock.Native(), logFile.Get(), 1);
  Callback callback{logFile.Get()};
  factory.SetRotationCallback(AllocateWhileRotating, &callback);
  auto* allocator =
      static_cast<Kavro::IHoardex*>(exports.CreateComponent(Kavro::kHoardexComponentId, 1));
  ASSERT_NE(allocator, nullptr);
  callback.allocator.store(allocator);

  int outside = 0;
  std::vector<const void*> farPointers(static_cast<size_t>(refusals), &outside);
  std::vector<const void*> lowPointers;
  for (int64_t i = 0; i < refusals; ++i) {
    lowPointers.push_back(reinterpret_cast<const void*>(
        kLowForeign + static_cast<uintptr_t>(i % kLowForeignCount) * kForeignStride));
  }
  struct Refuser {
    const std::vector<const void*>* pointers;
    DWORD threadId = 0;
    int64_t wrongResults = 0;
  };
  Refuser refusers[2] = {{&farPointers}, {&lowPointers}};
  std::atomic<int> finished{0};
  StartLine start(2);
  std::vector<std::thread> threads;
  for (Refuser& refuser : refusers) {
    threads.emplace_back([&] {
      refuser.threadId = GetCurrentThreadId();
      start.Arrive();
      for (const void* pointer : *refuser.pointers) {
        if (allocator->Free(const_cast<void*>(pointer)) != 0) ++refuser.wrongResults;
      }
      finished.fetch_add(1);
    });
  }
  AwaitOrFail(finished, 2, "two threads refusing pointers while rotation allocates");
  for (std::thread& thread : threads) thread.join();
  factory.SetRotationCallback(nullptr, nullptr);

  EXPECT_EQ(callback.calls.load(), 2 * refusals);
  EXPECT_EQ(callback.wrongResults.load(), 0);
  std::vector<std::string> lines[2];
  for (const LogLine& line : ParseLogLines(ReadTextFile(logPath))) {
    for (int r = 0; r < 2; ++r) {
      const std::string tag = "[T" + std::to_string(static_cast<int>(refusers[r].threadId)) + "]";
      if (line.message.compare(0, tag.size(), tag) == 0) lines[r].push_back(line.message);
    }
  }
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(refusers[r].wrongResults, 0);
    std::vector<std::string> expected;
    for (const void* pointer : *refusers[r].pointers) {
      expected.push_back(
          MessageText(refusers[r].threadId, kAllocatorModuleId, ForeignFreeText(pointer)));
    }
    EXPECT_EQ(lines[r], expected) << "thread " << refusers[r].threadId;
  }
  allocator->Release(1);
}

// The factory component's log binding waits for a thread of its own, which asks for
// the allocator meanwhile: the allocator's first creation, which is binding, must not
// keep that thread waiting for it.
TEST_F(StressTest, ALogBindingThatWaitsForAThreadAskingForTheAllocator) {
  struct Race {
    const FrameworkExports* hoardex = nullptr;
    std::atomic<bool> started{false};
    std::thread asking;
    std::atomic<Kavro::IComponent*> asked{nullptr};
    std::atomic<int> finished{0};
  } race;
  race.hoardex = &exports;
  factory.SetBindCallback(
      [](void* context) {
        auto* r = static_cast<Race*>(context);
        if (r->started.exchange(true)) return;  // the asking thread's own binding
        r->asking = std::thread([r] {
          r->asked.store(r->hoardex->CreateComponent(Kavro::kHoardexComponentId, 2));
          r->finished.fetch_add(1);
        });
        while (r->finished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      &race);
  Kavro::IComponent* first = nullptr;
  std::thread creating([&] {
    first = exports.CreateComponent(Kavro::kHoardexComponentId, 1);
    race.finished.fetch_add(1);
  });
  AwaitOrFail(race.finished, 2, "a log binding that waits for a thread asking for the allocator");
  creating.join();
  race.asking.join();
  factory.SetBindCallback(nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(race.asked.load(), first);
  EXPECT_EQ(factory.JournalEntries("client.RegisterInstance").size(), 1u);
  first->Release(1);
  EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
}  // namespace kavro_test
