// The leaked blocks told apart, as LeakSanitizer's direct and indirect leaks: each block
// is read in aligned pointer-sized words, from its address over its size and nothing
// beyond, and a word that points into another leaked block (its first byte to its last)
// links the two. A block no other leaked block points to is a direct leak; the others
// are indirect, each held by the first direct leak (lowest address) whose links reach
// it. Blocks that only point to each other (a cycle) with no direct leak reaching them
// get one direct leak among them: the lowest address whose links reach the others. So
// each leaked block is held by exactly one direct leak, and the holdings add up.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace Kavro {

struct LeakedBlock {
  uintptr_t start;
  uint32_t size;
  uint32_t creatorId;
};

class LeakGraph {
 public:
  // REQUIRES: every block's memory readable, and unchanged until the constructor returns.
  // Throws std::bad_alloc.
  explicit LeakGraph(std::vector<LeakedBlock> blocks);

  // The block at this address, or npos. Quickest when asked in ascending order.
  static constexpr size_t npos = SIZE_MAX;
  size_t Find(uintptr_t start);

  const LeakedBlock& Block(size_t index) const { return blocks_[index]; }
  size_t Count() const { return blocks_.size(); }
  bool Direct(size_t index) const { return root_[index] == index; }
  // The direct leak that holds the block (itself when direct).
  size_t Root(size_t index) const { return root_[index]; }
  // The indirect blocks a direct leak holds, and their bytes.
  uint64_t Holds(size_t index) const { return holds_[index]; }
  uint64_t HeldBytes(size_t index) const { return heldBytes_[index]; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  void Link();
  // The block that holds `address`, or kNone.
  uint32_t Holding(uintptr_t address) const;
  // Gives the blocks reachable from `root` that no direct leak holds yet to it; a cycle's
  // direct leak met on the way, taken before, joins them.
  void Gather(uint32_t root, const std::vector<bool>& cycleRoot);

  std::vector<LeakedBlock> blocks_;  // lowest address first
  // The address range in buckets of 2^bucketShift_ bytes, about two buckets a block:
  // bucket b begins at blocks_[firstInBucket_[b]], the first block at or after it.
  uintptr_t lowest_ = 0;
  uintptr_t highest_ = 0;  // past the end of the highest block
  unsigned bucketShift_ = 0;
  std::vector<uint32_t> firstInBucket_;
  std::vector<uint32_t> firstLink_;  // per block, into links_; one more at the end
  std::vector<uint32_t> links_;
  std::vector<bool> pointedTo_;
  std::vector<uint32_t> root_;
  std::vector<uint64_t> holds_;
  std::vector<uint64_t> heldBytes_;
  std::vector<uint32_t> pending_;  // the blocks Gather has still to follow
  size_t nextFind_ = 0;
};

}  // namespace Kavro
