// Time of the tracked allocator against the process's free store, each figure measured
// in this process beside its baseline:
//   replace/<live>/...  one Free+Alloc pair against one delete[]+new[] pair, in the
//                       random-replacement workload with <live> blocks live, and the
//                       pair of each floor store (floor_stores.h): locked, table, floor;
//   threads/<n>/...     the same with n threads on the shared instance, 1,000 blocks
//                       live per thread; items_per_second is the total throughput;
//   refused_free        a Free of a pointer the allocator did not hand out;
//   leak_report/...     the forced release with 100,000 records still held, with both
//                       log flags clear and with file output on; items are records;
//   critical_section    an uncontended enter and leave of a CRITICAL_SECTION;
//   spin_lock           the same of the SpinLock that Alloc and Free each take once:
//                       the floor of their cost.
// Flags-clear reports must run before the file-output ones: once the factory module is
// loaded, every new allocator writes to the log file.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "floor_stores.h"
#include "hoardex_host.h"
#include "replacement_workload.h"
#include "spin_lock.h"

namespace kavro_bench {
namespace {

constexpr size_t kReportRecords = 100000;
// Every log line of the report is longer than this.
constexpr uint64_t kShortestLogLine = 40;

template <typename Store>
void RunReplacement(benchmark::State& state, const Store& store, size_t live, uint64_t seed) {
  LiveSet<Store> set(store, live, seed);
  for (auto _ : state) set.Replace();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void FreeStoreReplacement(benchmark::State& state, size_t live) {
  RunReplacement(state, FreeStore{}, live, kSeed + static_cast<uint64_t>(state.thread_index()));
}

template <typename Store>
void FloorReplacement(benchmark::State& state, size_t live) {
  FloorState floor;
  RunReplacement(state, Store{&floor}, live, kSeed);
}

void TrackedReplacement(benchmark::State& state, size_t live) {
  HoardexHost& host = HoardexHost::Get();
  Kavro::IHoardex* allocator = host.AcquireAllocator();
  RunReplacement(state, Tracked{allocator}, live,
                 kSeed + static_cast<uint64_t>(state.thread_index()));
  host.ReleaseAllocator();
}

void RefusedFree(benchmark::State& state) {
  HoardexHost& host = HoardexHost::Get();
  Kavro::IHoardex* allocator = host.AcquireAllocator();
  {
    LiveSet<Tracked> live(Tracked{allocator}, 1000, kSeed);
    LiveSet<FreeStore> foreign(FreeStore{}, 1024, kSeed + 1);
    size_t next = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(allocator->Free(foreign.blocks()[next]));
      next = (next + 1) % foreign.blocks().size();
    }
  }
  host.ReleaseAllocator();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void LeakReport(benchmark::State& state, bool fileOutput) {
  HoardexHost& host = HoardexHost::Get();
  std::string logFile;
  if (fileOutput) {
    logFile = host.EnableFileOutput();
    if (logFile.empty()) {
      state.SkipWithError("the sample factory module bin/sample/Quorvel.dll is missing");
      return;
    }
  } else if (host.FileOutputEnabled()) {
    state.SkipWithError("run before the file-output reports");
    return;
  }
  static bool fileOutputSeen = false;
  std::vector<void*> blocks(kReportRecords);
  for (auto _ : state) {
    state.PauseTiming();
    Kavro::IHoardex* allocator = host.AcquireAllocator();
    Random random(kSeed);
    for (void*& block : blocks) block = allocator->Alloc(kBenchCreator, random.BlockSize());
    const uint64_t logBefore = fileOutput ? FileSize(logFile) : 0;
    state.ResumeTiming();
    host.ReleaseAllocator();  // the forced release: the report
    state.PauseTiming();
    if (fileOutput && !fileOutputSeen) {
      fileOutputSeen = FileSize(logFile) - logBefore > kReportRecords * kShortestLogLine;
      if (!fileOutputSeen) {
        state.SkipWithError("the report did not reach the log file");
        break;
      }
    }
    for (void* block : blocks) delete[] static_cast<unsigned char*>(block);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kReportRecords));
}

void CriticalSectionPair(benchmark::State& state) {
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  for (auto _ : state) {
    EnterCriticalSection(&lock);
    benchmark::ClobberMemory();
    LeaveCriticalSection(&lock);
  }
  DeleteCriticalSection(&lock);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void SpinLockPair(benchmark::State& state) {
  Kavro::SpinLock lock;
  for (auto _ : state) {
    lock.Enter();
    benchmark::ClobberMemory();
    lock.Leave();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void RegisterAll() {
  for (size_t live : kLiveSets) {
    const std::string name = "replace/" + std::to_string(live);
    benchmark::RegisterBenchmark((name + "/free_store").c_str(), FreeStoreReplacement, live);
    benchmark::RegisterBenchmark((name + "/tracked").c_str(), TrackedReplacement, live);
    benchmark::RegisterBenchmark((name + "/locked").c_str(), FloorReplacement<LockedStore>, live);
    benchmark::RegisterBenchmark((name + "/table").c_str(), FloorReplacement<TableStore>, live);
    benchmark::RegisterBenchmark((name + "/floor").c_str(), FloorReplacement<FloorStore>, live);
  }
  for (int threads : kThreadCounts) {
    const std::string name = "threads/" + std::to_string(threads);
    benchmark::RegisterBenchmark((name + "/free_store").c_str(), FreeStoreReplacement,
                                 kLivePerThread)
        ->Threads(threads)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/tracked").c_str(), TrackedReplacement, kLivePerThread)
        ->Threads(threads)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("refused_free", RefusedFree);
  benchmark::RegisterBenchmark("critical_section", CriticalSectionPair);
  benchmark::RegisterBenchmark("spin_lock", SpinLockPair);
  benchmark::RegisterBenchmark("leak_report/flags_clear", LeakReport, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("leak_report/file_output", LeakReport, true)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace kavro_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kavro_bench::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
