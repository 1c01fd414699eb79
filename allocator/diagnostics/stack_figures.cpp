#include "stack_figures.h"

#include <new>
#include <utility>

#include "critical_section.h"

namespace Kavro {

void StackFigureTable::OnAlloc(uint32_t id, uint32_t size, uint64_t weight) {
  Shard& shard = shards_[(id - 1) & (kShardCount - 1)];
  const size_t index = (id - 1) >> kShardBits;
  ScopedLock guard(shard.lock);
  if (index >= shard.figures.size()) {
    try {
      // Doubling, so that a table of many stacks grows in few steps.
      const size_t wanted =
          index + 1 > 2 * shard.figures.size() ? index + 1 : 2 * shard.figures.size();
      shard.figures.resize(wanted, StackFigures{});
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  StackFigures& figures = shard.figures[index];
  figures.allocations += weight;
  figures.allocated += weight * size;
  figures.blocks += weight;
  figures.bytes += weight * size;
}

void StackFigureTable::OnFree(uint32_t id, uint32_t size, uint64_t weight, bool temporary) {
  Shard& shard = shards_[(id - 1) & (kShardCount - 1)];
  const size_t index = (id - 1) >> kShardBits;
  ScopedLock guard(shard.lock);
  if (index >= shard.figures.size() || shard.figures[index].blocks < weight) return;
  StackFigures& figures = shard.figures[index];
  figures.blocks -= weight;
  figures.bytes -= weight * size;
  if (temporary) figures.temporary += weight;
}

void StackFigureTable::TakePeak() {
  for (Shard& shard : shards_) {
    ScopedLock guard(shard.lock);
    for (StackFigures& figures : shard.figures) figures.peak = figures.bytes;
  }
}

void StackFigureTable::Copy(std::vector<std::pair<uint32_t, StackFigures>>& out) const {
  for (uint32_t shardIndex = 0; shardIndex < kShardCount; ++shardIndex) {
    const Shard& shard = shards_[shardIndex];
    ScopedLock guard(shard.lock);
    for (size_t index = 0; index < shard.figures.size(); ++index) {
      const StackFigures& figures = shard.figures[index];
      if (figures.allocations == 0) continue;
      const uint32_t id = ((static_cast<uint32_t>(index) << kShardBits) | shardIndex) + 1;
      out.emplace_back(id, figures);
    }
  }
}

}  // namespace Kavro
