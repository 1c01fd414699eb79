// The final release of an allocator that leaks a tree of <blocks> nodes, for
// scripts/peers.sh, which runs it with HOARDEX_OPTIONS=reachability=1 and with nothing
// set: the difference is the time the leaked blocks take to be told apart. Blocks of
// 32 bytes, each node i the parent of nodes 2i+1 and 2i+2, allocated in a shuffled
// order so that the links jump across the heap as a real program's do. Prints
//   <milliseconds of the final release>
// Usage: leak_scan <blocks>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "hoardex_host.h"

int main(int argc, char** argv) {
  using namespace kavro_bench;
  if (argc != 2) {
    std::fprintf(stderr, "usage: leak_scan <blocks>\n");
    return 2;
  }
  const size_t blocks = std::strtoull(argv[1], nullptr, 10);
  HoardexHost& host = HoardexHost::Get();
  Kavro::IHoardex* allocator = host.AcquireAllocator();
  std::vector<void**> nodes(blocks);
  for (size_t i = 0; i < blocks; ++i) {
    nodes[i] = static_cast<void**>(allocator->Alloc(kBenchCreator, 32));
    if (nodes[i] == nullptr) return 1;
    std::memset(nodes[i], 0, 32);
  }
  std::shuffle(nodes.begin(), nodes.end(), std::mt19937_64(1));
  for (size_t i = 0; i < blocks; ++i) {
    if (2 * i + 1 < blocks) nodes[i][0] = nodes[2 * i + 1];
    if (2 * i + 2 < blocks) nodes[i][1] = nodes[2 * i + 2];
  }
  const auto start = std::chrono::steady_clock::now();
  host.ReleaseAllocator();
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("%.1f\n", elapsed.count());
  return 0;
}
