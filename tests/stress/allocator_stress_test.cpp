// Eight threads of mixed Alloc, Free of their own blocks, Free of other threads' blocks
// and Free of pointers the allocator never handed out, while a component of another
// module logs to the same log file under the same log lock. Afterwards every result was
// right, each refused pointer has its line, each of the other module's lines is there,
// numbered in order, and the leak report lists exactly the blocks kept.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

#include "context/debug_message.h"
#include "stress_fixture.h"

namespace kavro_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Puts the allocator under load from eight workers while a ninth thread logs through another
// module, then checks the results, the log and the leak report against what each thread noted for
// itself. A block has one owner at a time: it sits in a worker's `mine`, in an exchange slot or in
// `kept`, and only its owner frees it. Workers write only to their own Worker entry, which the
// main thread reads after the joins. All blocks except the kept ones are freed before the
// allocator is released, so the leak report can be predicted exactly.
constexpr int kWorkers = 8;
constexpr int kKeptPerWorker = 16;
constexpr int kExchangeSlots = 64;
constexpr int64_t kForeignEvery = 1000;  // one operation in so many frees a foreign pointer

struct Kept {
  void* block;
  uint32_t creatorId;
  uint32_t size;
};

struct Worker {
  DWORD threadId = 0;
  std::vector<Kept> kept;
  std::vector<const void*> foreign;  // in the order freed
  int64_t wrongResults = 0;
};

TEST_F(StressTest, EightThreadsOfMixedCallsWhileAnotherModuleLogs) {
  const int64_t operations = StressCount(1000000);
  const int64_t loggerLines = StressCount(20000);
  auto* allocator =
      static_cast<Kavro::IHoardex*>(exports.CreateComponent(Kavro::kHoardexComponentId, 1));
  Kavro::IComponent* logger = stress.CreateComponent(kStressLoggerId, 1);
  ASSERT_NE(allocator, nullptr);
  ASSERT_NE(logger, nullptr);
  const auto log = stressModule.Export<decltype(&StressLog)>("StressLog");

  // Slots through which blocks change threads. The atomic swap hands each block to exactly one
  // taker, so none is freed twice.
  std::atomic<void*> exchange[kExchangeSlots] = {};
  std::vector<Worker> workers(kWorkers);
  DWORD loggerThreadId = 0;
  // Counts the workers and the logger, so each of the nine threads has to arrive once.
  StartLine start(kWorkers + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kWorkers; ++t) {
    threads.emplace_back([&, t] {
      Worker& worker = workers[t];
      worker.threadId = GetCurrentThreadId();
      // The seed is fixed for each worker, so its random numbers repeat from run to run, although
      // the interleaving of the threads does not.
      std::minstd_rand random(static_cast<unsigned>(t + 1));
      const uint32_t creatorId = 0x1000u + static_cast<uint32_t>(t);
      // Spreads the kept blocks over the run: with 1000000 operations a block may be kept at 0,
      // 62500, 125000 and so on. Such a step keeps a block only if it happens to be an Alloc, so a
      // worker may end with fewer than 16. The lower bound of 1 avoids a division by zero in short
      // runs.
      const int64_t keepEvery = std::max<int64_t>(1, operations / kKeptPerWorker);
      std::vector<void*> mine;
      int outside = 0;
      start.Arrive();
      for (int64_t i = 0; i < operations; ++i) {
        if (i % kForeignEvery == kForeignEvery - 1) {
          // The pointer is one byte into a live block of this worker, or a local variable when it
          // has none. Both must be refused with 0. The block stays in `mine`, so its later Free
          // also shows that the refused call did it no harm.
          const void* pointer = mine.empty() ? static_cast<const void*>(&outside)
                                             : static_cast<char*>(mine.back()) + 1;
          if (allocator->Free(const_cast<void*>(pointer)) != 0) ++worker.wrongResults;
          worker.foreign.push_back(pointer);
          continue;
        }
        const unsigned choice = random() % 100;
        // About half of the other steps allocate, 30 in 100 free the worker's newest block and 20
        // in 100 exchange it. An empty `mine` forces an Alloc, which is what makes back() valid in
        // the branches below.
        if (choice < 50 || mine.empty()) {
          const uint32_t size = 1 + random() % 256;
          void* block = allocator->Alloc(creatorId, size);
          if (block == nullptr) {
            ++worker.wrongResults;
          } else if (i % keepEvery == 0 && worker.kept.size() < kKeptPerWorker) {
            worker.kept.push_back({block, creatorId, size});
          } else {
            mine.push_back(block);
          }
        } else if (choice < 80) {
          if (allocator->Free(mine.back()) != 1) ++worker.wrongResults;
          mine.pop_back();
        } else {
          // Leaves the newest block in a random slot and takes over whatever was there, usually a
          // block of another thread. Null means that the slot was still unused.
          void* other = exchange[random() % kExchangeSlots].exchange(mine.back());
          mine.pop_back();
          if (other != nullptr && allocator->Free(other) != 1) ++worker.wrongResults;
        }
      }
      for (void* block : mine) {
        if (allocator->Free(block) != 1) ++worker.wrongResults;
      }
    });
  }
  threads.emplace_back([&] {
    loggerThreadId = GetCurrentThreadId();
    start.Arrive();
    for (int64_t line = 0; line < loggerLines; ++line) {
      log(logger, ("stress line " + std::to_string(line)).c_str());
    }
  });
  for (std::thread& thread : threads) thread.join();
  // Blocks still waiting in the slots have no owner left after the joins. Without this they would
  // turn up in the leak report.
  for (std::atomic<void*>& slot : exchange) {
    void* block = slot.exchange(nullptr);
    if (block != nullptr) {
      EXPECT_EQ(allocator->Free(block), 1);
    }
  }

  std::vector<Kept> kept;
  int64_t foreignFrees = 0;
  for (const Worker& worker : workers) {
    EXPECT_EQ(worker.wrongResults, 0);
    kept.insert(kept.end(), worker.kept.begin(), worker.kept.end());
    foreignFrees += static_cast<int64_t>(worker.foreign.size());
  }
  // The report is compared in address order, while `kept` was gathered worker by worker. The casts
  // give a defined order, which < on unrelated pointers does not.
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    return reinterpret_cast<uintptr_t>(a.block) < reinterpret_cast<uintptr_t>(b.block);
  });
  // The forced release makes the allocator write its leak report, on this thread, so it has to
  // come before the log is read.
  allocator->Release(1);

  // Each module numbers its own lines; under the shared lock they reach the file in
  // their numbers' order, none missing.
  std::vector<std::string> allocatorLines;
  std::vector<std::string> loggerTexts;
  for (const LogLine& line : ParseLogLines(ReadTextFile(logPath))) {
    const bool fromLogger = line.message.find("][M12][") != std::string::npos;
    std::vector<std::string>& texts = fromLogger ? loggerTexts : allocatorLines;
    // Numbers start at 0 in each module, so a line's number must equal the count of that module's
    // lines already read. A gap, a repeat or a swap fails here.
    EXPECT_EQ(line.number, static_cast<int32_t>(texts.size())) << line.message;
    texts.push_back(line.message);
  }
  std::vector<std::string> expectedLogger;
  for (int64_t line = 0; line < loggerLines; ++line) {
    expectedLogger.push_back(
        MessageText(loggerThreadId, kStressLoggerModuleId, "stress line " + std::to_string(line)));
  }
  EXPECT_EQ(loggerTexts, expectedLogger);

  // The refused pointers' lines, each thread's in its own order, then the leak report.
  ASSERT_EQ(static_cast<int64_t>(allocatorLines.size()),
            foreignFrees + 3 + static_cast<int64_t>(kept.size()));
  for (const Worker& worker : workers) {
    // The closing bracket is part of the tag, so that [T12] does not match a line of thread 123.
    const std::string tag = "[T" + std::to_string(static_cast<int>(worker.threadId)) + "]";
    std::vector<std::string> lines;
    // The refused pointers' lines come before the report, in an order between threads that is not
    // fixed. Picking out one thread's lines restores an order that can be compared.
    for (int64_t i = 0; i < foreignFrees; ++i) {
      if (allocatorLines[i].compare(0, tag.size(), tag) == 0) lines.push_back(allocatorLines[i]);
    }
    std::vector<std::string> expected;
    for (const void* pointer : worker.foreign) {
      expected.push_back(
          MessageText(worker.threadId, kAllocatorModuleId, ForeignFreeText(pointer)));
    }
    EXPECT_EQ(lines, expected) << "thread " << worker.threadId;
  }
  const DWORD self = GetCurrentThreadId();
  std::vector<std::string> records;
  for (const Kept& k : kept) {
    records.push_back(
        MessageText(self, kAllocatorModuleId, RecordText(k.creatorId, k.size, k.block)));
  }
  // The report is three lines longer than its records, which is the 3 in the size check above.
  const std::vector<std::string> report = LeakReport(self, records);
  EXPECT_THAT(std::vector<std::string>(allocatorLines.begin() + foreignFrees, allocatorLines.end()),
              ElementsAreArray(report));
  EXPECT_THAT(capture.Texts(), IsEmpty());
  // The allocator has reported these blocks without freeing them, so the test has to.
  for (const Kept& k : kept) delete[] static_cast<unsigned char*>(k.block);
  logger->Release(1);
  std::printf(
      "%d threads x %lld mixed calls (%lld foreign frees) while another thread logged "
      "%lld lines; %zu blocks in the leak report\n",
      kWorkers, static_cast<long long>(operations), static_cast<long long>(foreignFrees),
      static_cast<long long>(loggerLines), kept.size());
}

}  // namespace
}  // namespace kavro_test
