/*
 * Turns the leaked blocks into a graph and gives each block a root. The constructor sorts by
 * address first, since every index used later is a position in that order. Link then reads the
 * blocks' memory and records who points to whom, and Gather spreads roots along those links, first
 * from blocks nothing points to, then from what is left, which lies in or behind cycles. A last
 * pass flattens chains of roots, so later queries only read arrays. After construction only Find
 * changes state, its position hint.
 */
#include "leak_graph.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Kavro {

LeakGraph::LeakGraph(std::vector<LeakedBlock> blocks) : blocks_(std::move(blocks)) {
  std::sort(blocks_.begin(), blocks_.end(),
            [](const LeakedBlock& a, const LeakedBlock& b) { return a.start < b.start; });
  Link();
  const size_t count = blocks_.size();
  root_.assign(count, kNone);
  holds_.assign(count, 0);
  heldBytes_.assign(count, 0);
  std::vector<bool> cycleRoot(count, false);
  for (uint32_t i = 0; i < count; ++i) {
    if (!pointedTo_[i]) Gather(i, cycleRoot);
  }
  // Say 1 and 2 point to each other and 1 also points to 0. Then 0 becomes a root first and holds
  // nothing; next 1 gathers 2 and takes 0 in, ending with two blocks held.
  for (uint32_t i = 0; i < count; ++i) {
    if (root_[i] != kNone) continue;
    cycleRoot[i] = true;
    Gather(i, cycleRoot);
  }
  // A cycle's direct leak that another one took in names that one as its root; so do
  // the blocks it held.
  std::vector<uint32_t> parent = root_;
  // Follows roots up to the one that is its own, then points the whole path at it: if 5 names 3
  // and 3 names 1, both end at 1.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t top = parent[i];
    while (parent[top] != top) top = parent[top];
    for (uint32_t at = i; parent[at] != top;) {
      const uint32_t next = parent[at];
      parent[at] = top;
      at = next;
    }
    root_[i] = top;
  }
}

void LeakGraph::Link() {
  const size_t count = blocks_.size();
  firstLink_.assign(count + 1, 0);
  pointedTo_.assign(count, false);
  if (count == 0) return;
  for (const LeakedBlock& block : blocks_) highest_ = std::max(highest_, block.start + block.size);
  lowest_ = blocks_.front().start;
  // Buckets of a power of two bytes, the fewest above half a bucket a block.
  const uintptr_t range = highest_ - lowest_;
  // Four blocks over 4096 bytes: 4096 >> 8 is 16, above 8, but 4096 >> 9 is 8, so the shift is 9
  // and there are 9 buckets. The first condition keeps the shift below the word's width, where
  // shifting is undefined.
  while (bucketShift_ < sizeof(uintptr_t) * 8 - 1 && (range >> bucketShift_) > 2 * count) {
    ++bucketShift_;
  }
  const size_t buckets = static_cast<size_t>(range >> bucketShift_) + 1;
  firstInBucket_.resize(buckets + 1);
  size_t next = 0;
  for (size_t b = 0; b < buckets; ++b) {
    const uintptr_t begin = lowest_ + (static_cast<uintptr_t>(b) << bucketShift_);
    while (next < count && blocks_[next].start < begin) ++next;
    firstInBucket_[b] = static_cast<uint32_t>(next);
  }
  firstInBucket_[buckets] = static_cast<uint32_t>(count);
  links_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    firstLink_[i] = static_cast<uint32_t>(links_.size());
    const unsigned char* const memory = reinterpret_cast<const unsigned char*>(blocks_[i].start);
    const size_t words = blocks_[i].size / sizeof(uintptr_t);
    for (size_t w = 0; w < words; ++w) {
      uintptr_t word;
      std::memcpy(&word, memory + w * sizeof word, sizeof word);
      const uint32_t target = Holding(word);
      // A block's pointer to itself must not count, or the block would no longer pass for one that
      // nothing points to.
      if (target == kNone || target == i) continue;
      links_.push_back(target);
      pointedTo_[target] = true;
    }
  }
  firstLink_[count] = static_cast<uint32_t>(links_.size());
}

uint32_t LeakGraph::Holding(uintptr_t address) const {
  // This also keeps the bucket index below within the table.
  if (address < lowest_ || address >= highest_) return kNone;
  const size_t bucket = static_cast<size_t>((address - lowest_) >> bucketShift_);
  // The last block that begins at or before the address: in this bucket, or the last
  // one before it.
  const auto first = blocks_.begin() + firstInBucket_[bucket];
  const auto end = blocks_.begin() + firstInBucket_[bucket + 1];
  const auto holder = std::upper_bound(
      first, end, address, [](uintptr_t a, const LeakedBlock& block) { return a < block.start; });
  if (holder == blocks_.begin()) return kNone;
  const LeakedBlock& block = *(holder - 1);
  if (address - block.start >= block.size) return kNone;
  return static_cast<uint32_t>(holder - 1 - blocks_.begin());
}

void LeakGraph::Gather(uint32_t root, const std::vector<bool>& cycleRoot) {
  root_[root] = root;
  std::vector<uint32_t>& pending = pending_;
  pending.assign(1, root);
  while (!pending.empty()) {
    const uint32_t at = pending.back();
    pending.pop_back();
    for (uint32_t link = firstLink_[at]; link < firstLink_[at + 1]; ++link) {
      const uint32_t target = links_[link];
      // The root is set before the push, so a block is pushed at most once and the walk ends even
      // in a cycle.
      if (root_[target] == kNone) {
        root_[target] = root;
        ++holds_[root];
        heldBytes_[root] += blocks_[target].size;
        pending.push_back(target);
      } else if (cycleRoot[target] && root_[target] == target && target != root) {
        // A cycle's direct leak taken before, which this one reaches: it and what it held
        // are this one's.
        root_[target] = root;
        holds_[root] += 1 + holds_[target];
        heldBytes_[root] += blocks_[target].size + heldBytes_[target];
        holds_[target] = 0;
        heldBytes_[target] = 0;
      }
    }
  }
}

size_t LeakGraph::Find(uintptr_t start) {
  if (nextFind_ < blocks_.size() && blocks_[nextFind_].start == start) return nextFind_++;
  const auto at = std::lower_bound(
      blocks_.begin(), blocks_.end(), start,
      [](const LeakedBlock& block, uintptr_t address) { return block.start < address; });
  if (at == blocks_.end() || at->start != start) return npos;
  nextFind_ = static_cast<size_t>(at - blocks_.begin()) + 1;
  return nextFind_ - 1;
}

}  // namespace Kavro
