#include "tracked_allocator.h"

namespace Kavro {

// Out of line: Alloc's call of it is a plain call on every path.
bool TrackedAllocator::Record(uint32_t creatorId, void* block, uint32_t size) {
  AllocationShard& shard = allocations_.ShardOf(block);
  ScopedLock guard(shard.lock());
  return !shard.Frozen() && shard.Record({creatorId, block, size});
}

}  // namespace Kavro
