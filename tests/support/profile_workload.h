// The workload of the heap profile's tests, the module's own and the reader's end to end:
// a heap that rises to a peak of 1,000 blocks of 1 KiB, a loop of 10,000 temporary blocks
// of 16 bytes at the top, and a tree of 1,000 nodes of 32 bytes that is leaked.
#pragma once

#include <stdint.h>

namespace kavro_test {

constexpr uint32_t kCreator = 0xa001;
constexpr uint32_t kOtherCreator = 0xb002;
constexpr uint32_t kPeakBlockSize = 1024;
constexpr int kPeakBlocks = 1000;
constexpr int kTemporaryRounds = 10000;
constexpr int kTreeNodes = 1000;

// A node of the leaked tree: its children, and room up to 32 bytes on both targets.
struct Node {
  Node* left;
  Node* right;
  unsigned char rest[32 - 2 * sizeof(void*)];
};
static_assert(sizeof(Node) == 32, "a node is 32 bytes");

}  // namespace kavro_test
