// Bookkeeping bytes per live block: what the free store hands out for the allocator's
// records and index, measured by counting the bytes live on the free store (all of
// them, whatever form of operator new the allocator uses) and taking away the blocks'
// own sizes. Counters:
//   bytes_per_block        after <live> blocks were allocated into a fresh allocator;
//   bytes_per_block_churn  after a further 4 x <live> random replacements;
//   instance_bytes         the empty allocator itself.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "counting_free_store.h"
#include "hoardex_host.h"
#include "replacement_workload.h"

namespace kavro_bench {
namespace {

constexpr int kChurnRounds = 4;

// Bytes of the blocks themselves.
int64_t BlockBytes(const std::vector<uint32_t>& sizes) {
  int64_t total = 0;
  for (uint32_t size : sizes) total += size;
  return total;
}

void Bookkeeping(benchmark::State& state, size_t live) {
  HoardexHost& host = HoardexHost::Get();
  for (auto _ : state) {
    const int64_t empty = LiveFreeStoreBytes();
    Kavro::IHoardex* allocator = host.AcquireAllocator();
    const int64_t instance = LiveFreeStoreBytes() - empty;
    std::vector<void*> blocks(live);
    std::vector<uint32_t> sizes(live);
    Random random(kSeed);
    // The bench's own vectors are live before the first reading.
    const int64_t start = LiveFreeStoreBytes();
    for (size_t i = 0; i < live; ++i) {
      sizes[i] = random.BlockSize();
      blocks[i] = allocator->Alloc(kBenchCreator, sizes[i]);
    }
    const int64_t filled = LiveFreeStoreBytes() - start - BlockBytes(sizes);
    for (size_t step = 0; step < kChurnRounds * live; ++step) {
      const size_t slot = random.Below(static_cast<uint32_t>(live));
      allocator->Free(blocks[slot]);
      sizes[slot] = random.BlockSize();
      blocks[slot] = allocator->Alloc(kBenchCreator, sizes[slot]);
    }
    const int64_t churned = LiveFreeStoreBytes() - start - BlockBytes(sizes);
    for (void* block : blocks) allocator->Free(block);
    host.ReleaseAllocator();
    const double count = static_cast<double>(live);
    state.counters["bytes_per_block"] = static_cast<double>(filled) / count;
    state.counters["bytes_per_block_churn"] = static_cast<double>(churned) / count;
    state.counters["instance_bytes"] = static_cast<double>(instance);
  }
}

}  // namespace
}  // namespace kavro_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (size_t live : kavro_bench::kLiveSets) {
    benchmark::RegisterBenchmark(("bookkeeping/" + std::to_string(live)).c_str(),
                                 kavro_bench::Bookkeeping, live)
        ->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
