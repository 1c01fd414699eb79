// Races on the module shell. First creations: in each round a fresh Hoardex is asked
// for the allocator by 16 threads at once, and all get the one instance, registered
// once. Creation racing a forced release: one thread asks for the
// allocator while another force-releases it, and no creation records the destroyed
// instance. Creation, release and KavroDllFreeMap: threads create components of
// StressTest.dll and end half of them themselves while the other half, made auto-free,
// are left to a thread that calls KavroDllFreeMap all along; in the end every component
// was finally released and destroyed exactly once, no record is left, and the module
// told the factory once that it was idle.
#include <gmock/gmock.h>

#include <cstdio>
#include <thread>

#include "stress_fixture.h"

namespace kavro_test {
namespace {

using ::testing::IsEmpty;

constexpr int kRacers = 16;

// A Hoardex loaded for one round and handed the test double, which starts the round
// from its default script. The test keeps the double loaded across the rounds.
struct FreshHoardex : FactoryDoubleFirst {
  FreshHoardex() : FactoryDoubleFirst(KAVRO_HOARDEX_MODULE, Handover::kHandOver) {}
};

TEST(CreationRaceTest, SixteenThreadsRacingTheFirstCreationGetOneInstance) {
  const int64_t rounds = StressCount(100);
  const LoadedModule doubleKeptLoaded{"Quorvel.dll"};  // across the rounds
  for (int64_t round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FreshHoardex fresh;
    const FrameworkExports& exports = fresh.exports;
    std::vector<Kavro::IComponent*> results(kRacers, nullptr);
    StartLine start(kRacers);
    std::vector<std::thread> threads;
    for (int t = 0; t < kRacers; ++t) {
      threads.emplace_back([&, t] {
        start.Arrive();
        results[t] = exports.CreateComponent(Kavro::kHoardexComponentId, static_cast<uint32_t>(t));
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(results[0], nullptr);
    EXPECT_EQ(std::count(results.begin(), results.end(), results[0]), kRacers);
    // One instance handed out, the factory component obtained once and the instance
    // registered once. Each racer that built an instance bound its log helper (through
    // the by-name lookup, which asks the export each time); those that lost the race
    // ended theirs unseen, without a record, a notice or a message.
    const std::vector<std::string> journal = fresh.factory.Journal();
    const int64_t bindings = CountEntries(journal, "factory.BindLogClient");
    EXPECT_GE(bindings, 1);
    EXPECT_LE(bindings, kRacers);
    EXPECT_EQ(CountEntries(journal, "CreateComponent(361,0)"), bindings + 1);
    EXPECT_EQ(CountEntries(journal, "client.RegisterInstance"), 1);
    EXPECT_EQ(CountEntries(journal, "client.OnModuleIdle"), 0);
    EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);
    results[0]->Release(1);
    EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
    EXPECT_EQ(CountEntries(fresh.factory.Journal(), "client.OnModuleIdle"), 1);
    EXPECT_THAT(fresh.capture.Texts(), IsEmpty());
  }
  std::printf("%d threads raced the first creation in %lld fresh modules\n", kRacers,
              static_cast<long long>(rounds));
}

// In each round a fresh Hoardex: one thread asks for the allocator over and over while
// the main thread force-releases it, holding blocks enough to make the release take a
// while, and then gives the blocks back behind its back. However the two meet, the
// creations never hand out or record the destroyed instance: once the instance that is
// current afterwards is released too, the module can be unloaded, the unload scan
// finds nothing and the unload reports nothing.
TEST(CreationRaceTest, CreationRacingAForcedReleaseNeverRecordsTheDestroyedAllocator) {
  const int64_t rounds = StressCount(100);
  constexpr int kBlocks = 20000;
  const LoadedModule doubleKeptLoaded{"Quorvel.dll"};  // across the rounds
  int64_t creations = 0;
  for (int64_t round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FreshHoardex fresh;
    const FrameworkExports& exports = fresh.exports;
    auto* allocator =
        static_cast<Kavro::IHoardex*>(exports.CreateComponent(Kavro::kHoardexComponentId, 1));
    ASSERT_NE(allocator, nullptr);
    std::vector<void*> blocks(kBlocks);
    for (void*& block : blocks) block = allocator->Alloc(1, 16);

    std::atomic<bool> stop{false};
    std::atomic<int64_t> made{0};
    std::atomic<int64_t> failures{0};
    std::thread creator([&] {
      while (!stop.load()) {
        if (exports.CreateComponent(Kavro::kHoardexComponentId, 2) == nullptr)
          failures.fetch_add(1);
        made.fetch_add(1);
      }
    });
    while (made.load() == 0) std::this_thread::yield();
    allocator->Release(1);
    for (void* block : blocks) delete[] static_cast<unsigned char*>(block);
    stop.store(true);
    creator.join();
    creations += made.load();
    EXPECT_EQ(failures.load(), 0);

    Kavro::IComponent* current = exports.CreateComponent(Kavro::kHoardexComponentId, 3);
    ASSERT_NE(current, nullptr);
    current->Release(1);
    EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
    exports.KavroDllFreeMap();
    fresh.module.Unload();
    ASSERT_THAT(fresh.capture.Texts(), IsEmpty());
  }
  std::printf("%lld creations raced a forced release of the allocator in %lld fresh modules\n",
              static_cast<long long>(creations), static_cast<long long>(rounds));
}

TEST_F(StressTest, CreationReleaseAndFreeMapRaceWithoutLosingAComponent) {
  constexpr int kCreators = 6;
  const int64_t perCreator = StressCount(100000);
  const auto counts =
      stressModule.Export<decltype(&StressComponentCounts)>("StressComponentCounts");
  // Kept until the end, so that the registry is never empty before then.
  Kavro::IComponent* anchor = stress.CreateComponent(kStressComponentId, 0);
  ASSERT_NE(anchor, nullptr);

  std::atomic<int> creatorsLeft{kCreators};
  std::atomic<int64_t> made{0};
  std::atomic<int64_t> failures{0};
  int64_t freeMapCalls = 0;
  StartLine start(kCreators + 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kCreators; ++t) {
    threads.emplace_back([&, t] {
      start.Arrive();
      for (int64_t i = 0; i < perCreator; ++i) {
        Kavro::IComponent* component =
            stress.CreateComponent(kStressComponentId, static_cast<uint32_t>(t));
        if (component == nullptr) {
          failures.fetch_add(1);
        } else if (i % 2 == 0) {
          component->SetAutoFree(1);  // from here on only KavroDllFreeMap ends it
        } else {
          component->Release(i % 4 == 1 ? 0 : 1);
        }
        made.fetch_add(1);
      }
      creatorsLeft.fetch_sub(1);
    });
  }
  threads.emplace_back([&] {
    start.Arrive();
    // A call for every few creations: often enough to meet them at every step, rarely
    // enough not to starve them where threads take turns (valgrind).
    int64_t seen = 0;
    while (creatorsLeft.load() > 0) {
      if (made.load() - seen < kCreators) {
        std::this_thread::yield();
        continue;
      }
      seen = made.load();
      stress.KavroDllFreeMap();
      ++freeMapCalls;
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  stress.KavroDllFreeMap();
  EXPECT_EQ(stress.KavroDllCanUnloadNow(), 0);
  EXPECT_EQ(CountEntries(factory.Journal(), "client.OnModuleIdle"), 0);
  anchor->Release(1);

  int64_t created = 0;
  int64_t finallyReleased = 0;
  int64_t destroyed = 0;
  counts(&created, &finallyReleased, &destroyed);
  EXPECT_EQ(created, 1 + kCreators * perCreator);
  EXPECT_EQ(finallyReleased, created);
  EXPECT_EQ(destroyed, created);
  EXPECT_EQ(stress.KavroDllCanUnloadNow(), 1);
  EXPECT_EQ(CountEntries(factory.Journal(), "client.OnModuleIdle"), 1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
  std::printf(
      "%d threads x %lld creations, half released by their creators and half by %lld "
      "KavroDllFreeMap calls racing them\n",
      kCreators, static_cast<long long>(perCreator), static_cast<long long>(freeMapCalls));
}

}  // namespace
}  // namespace kavro_test
