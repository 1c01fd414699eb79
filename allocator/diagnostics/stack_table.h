// Captured call stacks, each kept once: a stack met again gets the ID it got the first
// time. Frames are kept as the module that holds them and the offset into it; the
// modules are resolved when a stack is first kept (module_table.h).
//
// The table is split in shards by the stack's hash, each under a leaf lock of its own,
// so that threads keeping stacks seldom meet. Its memory has a cap: a new stack that
// would take it past the cap is not kept, and counted.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "allocator/hoardex_options.h"
#include "module_table.h"
#include "spin_lock.h"
#include "thread_annotations.h"

namespace Kavro {

// The stack ID of a block without a stack.
constexpr uint32_t kNoStack = 0;

struct StackFrame {
  uint16_t module;   // kNoModule when no module holds the frame: then offset is its address
  uintptr_t offset;  // from the module's base
};

class StackTable {
 public:
  explicit StackTable(size_t memoryCap);
  StackTable(const StackTable&) = delete;
  StackTable& operator=(const StackTable&) = delete;

  // The ID of the stack of return addresses frames[0..depth), innermost first: the one
  // it was given when first kept, else a new one. kNoStack for an empty stack and when
  // the stack cannot be kept (the cap, or no memory), which is counted.
  uint32_t Intern(void* const* frames, uint32_t depth);

  // Copies the frames of stack `id` into out (room for kMaxStackDepth frames) and
  // returns how many there are; 0 for an ID not kept.
  uint32_t Copy(uint32_t id, StackFrame* out) const;

  // The kept stack after `id` in the table's own order, kNoStack after the last; the
  // first for kNoStack. Walks the table without memory of its own.
  uint32_t NextId(uint32_t id) const;

  // The stacks that were not kept.
  uint32_t DroppedCount() const { return dropped_.load(std::memory_order_relaxed); }
  // The bytes the table holds, its modules' included.
  size_t MemoryBytes() const;

  const ModuleTable& modules() const { return modules_; }

 private:
  static constexpr uint32_t kShardBits = 4;
  static constexpr uint32_t kShardCount = 1u << kShardBits;

  struct Entry {
    uint64_t hash;
    uint32_t firstFrame;
    uint32_t depth;
  };

  struct alignas(64) Shard {
    mutable SpinLock lock;
    std::vector<Entry> entries KAVRO_GUARDED_BY(lock);
    // Open addressing: an entry's index + 1, 0 for a free slot; a power of two long.
    std::vector<uint32_t> slots KAVRO_GUARDED_BY(lock);
    std::vector<uintptr_t> addresses KAVRO_GUARDED_BY(lock);
    std::vector<uint16_t> moduleOf KAVRO_GUARDED_BY(lock);

    // The entry index of the stack, or UINT32_MAX.
    uint32_t Find(uint64_t hash, void* const* frames, uint32_t depth) const KAVRO_REQUIRES(lock);
    size_t Bytes() const KAVRO_REQUIRES(lock);
  };

  // Keeps the stack in its shard, the modules of its frames already resolved; the entry
  // index, or UINT32_MAX when it could not be kept.
  uint32_t Keep(Shard& shard, uint64_t hash, void* const* frames, const uint16_t* modules,
                uint32_t depth) KAVRO_REQUIRES(shard.lock);
  bool Grow(Shard& shard, size_t extraFrames) KAVRO_REQUIRES(shard.lock);

  const size_t memoryCap_;
  std::atomic<size_t> memoryUsed_{0};
  std::atomic<uint32_t> dropped_{0};
  Shard shards_[kShardCount];
  ModuleTable modules_;
};

}  // namespace Kavro
