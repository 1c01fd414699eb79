// One run of the random-replacement workload, for scripts/peers.sh, which starts it
// plain and under other memory tools: a live set of <live> blocks, then <pairs> timed
// replacements, on the process's free store or on the tracked allocator. Prints
//   <ns per pair>,<peak resident KiB of the process>
// Usage: peer_workload free_store|tracked <live> <pairs>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hoardex_host.h"
#include "replacement_workload.h"
#include "step_timer.h"

namespace kavro_bench {
namespace {

template <typename Store>
double PairNanoseconds(const Store& store, size_t live, uint64_t pairs) {
  LiveSet<Store> set(store, live, kSeed);
  NanosecondsPerStep([&set] { set.Replace(); }, pairs / 10);  // warm the caches
  return NanosecondsPerStep([&set] { set.Replace(); }, pairs);
}

long PeakResidentKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace
}  // namespace kavro_bench

int main(int argc, char** argv) {
  using namespace kavro_bench;
  const bool tracked = argc == 4 && std::strcmp(argv[1], "tracked") == 0;
  if (argc != 4 || (!tracked && std::strcmp(argv[1], "free_store") != 0)) {
    std::fprintf(stderr, "usage: peer_workload free_store|tracked <live> <pairs>\n");
    return 2;
  }
  const size_t live = std::strtoull(argv[2], nullptr, 10);
  const uint64_t pairs = std::strtoull(argv[3], nullptr, 10);
  double nanoseconds = 0;
  if (tracked) {
    HoardexHost& host = HoardexHost::Get();
    nanoseconds = PairNanoseconds(Tracked{host.AcquireAllocator()}, live, pairs);
    host.ReleaseAllocator();
  } else {
    nanoseconds = PairNanoseconds(FreeStore{}, live, pairs);
  }
  std::printf("%.2f,%ld\n", nanoseconds, PeakResidentKib());
  return 0;
}
