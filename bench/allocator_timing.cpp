// The allocator benchmarks of allocator_bench for hosts without Google Benchmark (the
// Windows build under Wine), with a timer of their own: the same workload, each figure
// the median of several runs, each tracked figure beside its free-store baseline in
// this process, their runs taken in turn. Prints one CSV line a figure, which scripts/bench.sh
// turns into its table:
//   replace/<live>/<store>,<ns per pair>   (free_store, tracked, and the floor stores of
//                                          floor_stores.h: locked, table, floor)
//   threads/<n>/<store>,<pairs per second, all threads together>
//   critical_section,<ns per enter and leave>   spin_lock,<the same>
//   refused_free,<ns per refused Free>
// Usage: allocator_timing [repetitions] [pairs per run]   (defaults 5 and 1,000,000)
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "floor_stores.h"
#include "hoardex_host.h"
#include "replacement_workload.h"
#include "spin_lock.h"
#include "step_timer.h"

namespace kavro_bench {
namespace {

struct Options {
  int repetitions = 5;
  uint64_t pairs = 1000000;
};

// The stores of a replace/ figure, in the order they are printed.
constexpr const char* kPairStores[] = {"free_store", "tracked", "locked", "table", "floor"};
constexpr size_t kPairStoreCount = sizeof kPairStores / sizeof kPairStores[0];

struct PairTimes {
  double nanoseconds[kPairStoreCount];
};

// The stores' runs alternate, so that all meet the same load of the machine.
PairTimes PairNanoseconds(Kavro::IHoardex* allocator, size_t live, const Options& options) {
  FloorState lockedState;
  FloorState tableState;
  FloorState floorState;
  LiveSet<FreeStore> freeStore(FreeStore{}, live, kSeed);
  LiveSet<Tracked> tracked(Tracked{allocator}, live, kSeed);
  LiveSet<LockedStore> locked(LockedStore{&lockedState}, live, kSeed);
  LiveSet<TableStore> table(TableStore{&tableState}, live, kSeed);
  LiveSet<FloorStore> floor(FloorStore{&floorState}, live, kSeed);
  std::vector<double> runs[kPairStoreCount];
  const auto runAll = [&](uint64_t pairs, bool keep) {
    const auto run = [&](auto& set, size_t store) {
      const double nanoseconds = NanosecondsPerStep([&set] { set.Replace(); }, pairs);
      if (keep) runs[store].push_back(nanoseconds);
    };
    run(freeStore, 0);
    run(tracked, 1);
    run(locked, 2);
    run(table, 3);
    run(floor, 4);
  };
  runAll(options.pairs / 10, false);  // warm the caches
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    runAll(options.pairs, true);
  }
  PairTimes times{};
  for (size_t store = 0; store < kPairStoreCount; ++store) {
    times.nanoseconds[store] = Median(runs[store]);
  }
  return times;
}

// Total pairs per second of `threads` threads, each with a live set of its own, started
// together, each making a tenth of a run's pairs.
template <typename Store>
double PairsPerSecond(const Store& store, int threads, const Options& options) {
  std::vector<double> runs;
  for (int run = 0; run < options.repetitions; ++run) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        LiveSet<Store> set(store, kLivePerThread, kSeed + static_cast<uint64_t>(t));
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::yield();
        for (uint64_t i = 0; i < options.pairs / 10; ++i) set.Replace();
      });
    }
    while (ready.load() < threads) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go.store(true);
    for (std::thread& worker : workers) worker.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Each thread makes a tenth of the pairs, whole ones.
    // NOLINTNEXTLINE(bugprone-integer-division)
    runs.push_back(static_cast<double>(options.pairs / 10) * threads / elapsed.count());
  }
  return Median(runs);
}

template <typename Enter, typename Leave>
double LockNanoseconds(Enter enter, Leave leave, const Options& options) {
  std::vector<double> runs;
  for (int run = 0; run < options.repetitions; ++run) {
    runs.push_back(NanosecondsPerStep(
        [&] {
          enter();
          leave();
        },
        options.pairs * 4));
  }
  return Median(runs);
}

double RefusedFreeNanoseconds(Kavro::IHoardex* allocator, const Options& options) {
  LiveSet<Tracked> live(Tracked{allocator}, 1000, kSeed);
  LiveSet<FreeStore> foreign(FreeStore{}, 1024, kSeed + 1);
  size_t next = 0;
  std::vector<double> runs;
  for (int run = 0; run < options.repetitions; ++run) {
    runs.push_back(NanosecondsPerStep(
        [&] {
          allocator->Free(foreign.blocks()[next]);
          next = (next + 1) % foreign.blocks().size();
        },
        options.pairs));
  }
  return Median(runs);
}

void Run(const Options& options) {
  HoardexHost& host = HoardexHost::Get();
  Kavro::IHoardex* allocator = host.AcquireAllocator();
  for (size_t live : kLiveSets) {
    const unsigned count = static_cast<unsigned>(live);
    const PairTimes times = PairNanoseconds(allocator, live, options);
    for (size_t store = 0; store < kPairStoreCount; ++store) {
      std::printf("replace/%u/%s,%.2f\n", count, kPairStores[store], times.nanoseconds[store]);
    }
    std::fflush(stdout);
  }
  for (int threads : kThreadCounts) {
    std::printf("threads/%d/free_store,%.0f\n", threads,
                PairsPerSecond(FreeStore{}, threads, options));
    std::printf("threads/%d/tracked,%.0f\n", threads,
                PairsPerSecond(Tracked{allocator}, threads, options));
    std::fflush(stdout);
  }
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  std::printf("critical_section,%.2f\n",
              LockNanoseconds([&] { EnterCriticalSection(&section); },
                              [&] { LeaveCriticalSection(&section); }, options));
  DeleteCriticalSection(&section);
  Kavro::SpinLock lock;
  std::printf("spin_lock,%.2f\n",
              LockNanoseconds([&] { lock.Enter(); }, [&] { lock.Leave(); }, options));
  std::printf("refused_free,%.2f\n", RefusedFreeNanoseconds(allocator, options));
  host.ReleaseAllocator();
}

}  // namespace
}  // namespace kavro_bench

int main(int argc, char** argv) {
  kavro_bench::Options options;
  if (argc > 1) options.repetitions = std::atoi(argv[1]);
  if (argc > 2) options.pairs = std::strtoull(argv[2], nullptr, 10);
  if (options.repetitions < 1 || options.pairs < 10) {
    std::fprintf(stderr, "usage: allocator_timing [repetitions] [pairs per run]\n");
    return 2;
  }
  kavro_bench::Run(options);
  return 0;
}
