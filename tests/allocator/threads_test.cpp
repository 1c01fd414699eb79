// The shared instance under threads: every block accepted is recorded exactly once.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include "allocator_fixture.h"
#include "log/report_texts.h"
#include "support/environment.h"

namespace kavro_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each thread allocates under its own creator ID, frees nearly everything at once and keeps 10
// blocks, so the forced release must report exactly those 80. A record lost or left behind by a
// race would change the list.
TEST_F(AllocatorTest, EightThreadsKeepExactlyTheBlocksTheyKept) {
  Kavro::IHoardex* allocator = Create();
  constexpr int kThreads = 8;
  constexpr int kOperations = 100000;
  constexpr int kKeptPerThread = 10;
  // Sized before the threads start: each one appends only to its own element, so no lock is
  // needed.
  std::vector<std::vector<void*>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([allocator, t, &kept] {
      const uint32_t creator = 0x100u + static_cast<uint32_t>(t);
      for (int i = 0; i < kOperations; ++i) {
        void* block = allocator->Alloc(creator, 16 + static_cast<uint32_t>(i % 240));
        // True for i = 0, 10000, 20000 and so on up to 90000, which makes 10 kept blocks per
        // thread.
        if (i % (kOperations / kKeptPerThread) == 0) {
          kept[t].push_back(block);
        } else if (allocator->Free(block) != 1) {
          ADD_FAILURE() << "a block of this allocator was refused";
          return;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  struct Kept {
    void* block;
    uint32_t creator;
    uint32_t size;
  };
  std::vector<Kept> all;
  for (int t = 0; t < kThreads; ++t) {
    for (size_t k = 0; k < kept[t].size(); ++k) {
      // Recovers the loop index of the k-th kept block, and from it the size: k = 1 gives i =
      // 10000, 10000 % 240 = 160, so 176 bytes.
      const int i = static_cast<int>(k) * (kOperations / kKeptPerThread);
      all.push_back(
          {kept[t][k], 0x100u + static_cast<uint32_t>(t), 16 + static_cast<uint32_t>(i % 240)});
    }
  }
  // The expected lines are put in ascending address order, since the report is compared line by
  // line.
  std::sort(all.begin(), all.end(), [](const Kept& a, const Kept& b) {
    return reinterpret_cast<uintptr_t>(a.block) < reinterpret_cast<uintptr_t>(b.block);
  });
  std::vector<std::string> lines;
  for (const Kept& k : all) lines.push_back(RecordText(k.creator, k.size, k.block));
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kKeptPerThread));
  EXPECT_TRUE(capture.Texts().empty());
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport(lines)));
  // The release reports these blocks but leaves them allocated, so the test gives them back, and
  // only after their addresses have been compared.
  for (const Kept& k : all) delete[] static_cast<unsigned char*>(k.block);
}

// What each of 16 threads gets from its first creation (`create`), all started at once,
// with the first creation's window widened.
std::vector<Kavro::IHoardex*> CreateRacing(
    QuorvelDouble& factory, const std::function<Kavro::IHoardex*(uint32_t)>& create) {
  factory.SetCreateDelayMilliseconds(20);
  constexpr int kThreads = 16;
  std::vector<Kavro::IHoardex*> results(kThreads, nullptr);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &create, &results, &ready] {
      // Threads start at different times, so each waits here until all 16 have arrived; otherwise
      // an early one could finish its creation before the others begin.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      results[t] = create(static_cast<uint32_t>(t));
    });
  }
  for (std::thread& thread : threads) thread.join();
  return results;
}

TEST_F(AllocatorTest, RacingFirstCreationsYieldOneRegisteredInstance) {
  const std::vector<Kavro::IHoardex*> results =
      CreateRacing(factory, [this](uint32_t creatorId) { return Create(creatorId); });
  // Checked first, because 16 null results would also be equal to each other and pass the count
  // below.
  ASSERT_NE(results[0], nullptr);
  EXPECT_EQ(std::count(results.begin(), results.end(), results[0]),
            static_cast<std::ptrdiff_t>(results.size()));
  EXPECT_EQ(factory.JournalEntries("client.RegisterInstance").size(), 1u);
  // All 16 results are the same instance, so one forced release ends it for every thread.
  results[0]->Release(1);
}

// Each racing instance reads the settings; only the one handed out reports them.
TEST_F(AllocatorTest, RacingFirstCreationsReportABadSettingOnce) {
  // Set before the race, because the settings are read while an instance is being created.
  ScopedEnvironment options(Kavro::ReportText::kOptionsVariable, "stak=16");
  const std::vector<Kavro::IHoardex*> results =
      CreateRacing(factory, [this](uint32_t creatorId) { return Create(creatorId); });
  ASSERT_NE(results[0], nullptr);
  std::vector<std::string> lines;
  // Collected before the release, so that only output from the creations is compared.
  for (const std::string& text : capture.Texts()) lines.push_back(Bare(text));
  // Whichever thread's instance won, its line, once.
  EXPECT_THAT(lines, ElementsAre(Bare(Line(Kavro::ReportText::kUnknownOptionFormat, "stak",
                                           Kavro::ReportText::kOptionsVariable))));
  results[0]->Release(1);
}

}  // namespace
}  // namespace kavro_test
