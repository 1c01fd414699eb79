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
  for (uint32_t i = 0; i < count; ++i) {
    if (root_[i] != kNone) continue;
    cycleRoot[i] = true;
    Gather(i, cycleRoot);
  }
  // A cycle's direct leak that another one took in names that one as its root; so do
  // the blocks it held.
  std::vector<uint32_t> parent = root_;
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
  std::vector<uintptr_t> starts(count);
  uintptr_t highest = 0;
  for (size_t i = 0; i < count; ++i) {
    starts[i] = blocks_[i].start;
    highest = std::max(highest, blocks_[i].start + blocks_[i].size);
  }
  const uintptr_t lowest = starts.front();
  for (size_t i = 0; i < count; ++i) {
    firstLink_[i] = static_cast<uint32_t>(links_.size());
    const unsigned char* const memory = reinterpret_cast<const unsigned char*>(blocks_[i].start);
    const size_t words = blocks_[i].size / sizeof(uintptr_t);
    for (size_t w = 0; w < words; ++w) {
      uintptr_t word;
      std::memcpy(&word, memory + w * sizeof word, sizeof word);
      if (word < lowest || word >= highest) continue;
      const size_t target =
          static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), word) -
                              starts.begin()) -
          1;
      if (target == i || word - starts[target] >= blocks_[target].size) continue;
      links_.push_back(static_cast<uint32_t>(target));
      pointedTo_[target] = true;
    }
  }
  firstLink_[count] = static_cast<uint32_t>(links_.size());
}

void LeakGraph::Gather(uint32_t root, const std::vector<bool>& cycleRoot) {
  root_[root] = root;
  std::vector<uint32_t> pending{root};
  while (!pending.empty()) {
    const uint32_t at = pending.back();
    pending.pop_back();
    for (uint32_t link = firstLink_[at]; link < firstLink_[at + 1]; ++link) {
      const uint32_t target = links_[link];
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

size_t LeakGraph::Find(uintptr_t start) const {
  const auto at = std::lower_bound(
      blocks_.begin(), blocks_.end(), start,
      [](const LeakedBlock& block, uintptr_t address) { return block.start < address; });
  if (at == blocks_.end() || at->start != start) return npos;
  return static_cast<size_t>(at - blocks_.begin());
}

}  // namespace Kavro
