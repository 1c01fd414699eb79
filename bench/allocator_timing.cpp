// The allocator benchmarks of allocator_bench for hosts without Google Benchmark (the
// Windows build under Wine), with a timer of their own: the same workload, each figure
// the median of several runs, each tracked figure beside its free-store baseline in
// this process, their runs taken in turn. Prints one CSV line a figure, which scripts/bench.sh
// turns into its table:
//   replace/<live>/<store>,<ns per pair>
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

struct PairTimes {
  double freeStore;
  double tracked;
};

// The two stores' runs alternate, so that both meet the same load of the machine.
PairTimes PairNanoseconds(Kavro::IHoardex* allocator, size_t live, const Options& options) {
  LiveSet<FreeStore> freeStore(FreeStore{}, live, kSeed);
  LiveSet<Tracked> tracked(Tracked{allocator}, live, kSeed);
  const auto run = [](auto& set, uint64_t pairs) {
    return NanosecondsPerStep([&set] { set.Replace(); }, pairs);
  };
  run(freeStore, options.pairs / 10);  // warm the caches
  run(tracked, options.pairs / 10);
  std::vector<double> freeStoreRuns;
  std::vector<double> trackedRuns;
  for (int repetition = 0; repetition < options.repetitions; ++repetition) {
    freeStoreRuns.push_back(run(freeStore, options.pairs));
    trackedRuns.push_back(run(tracked, options.pairs));
  }
  return {Median(freeStoreRuns), Median(trackedRuns)};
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
    std::printf("replace/%u/free_store,%.2f\n", count, times.freeStore);
    std::printf("replace/%u/tracked,%.2f\n", count, times.tracked);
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
