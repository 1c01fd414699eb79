// The floor of an exact record: the free store with the least work that still refuses
// a foreign pointer exactly, without reading memory before it, and can list every live
// block. Each is a store for the workloads, measured in the same process as the tracked
// allocator:
//   LockedStore  the free store, and one uncontended lock taken by each call, as Alloc
//                and Free each take a shard's lock;
//   TableStore   the free store, and each block's record in a group-probed table;
//   FloorStore   both: the floor.
// The table is the bench's own, as lean as such a table gets: a power of two of groups
// of sixteen slots, sixteen tags compared at once with SSE2, triangular probing over
// the groups, tombstones, doubling when 7/8 full, never shrinking, never replacing a
// record, the address itself as the key. The stores serve one thread.
#pragma once

#include <emmintrin.h>
#include <stdint.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "hoardex_host.h"

namespace kavro_bench {

class FloorTable {
 public:
  FloorTable() { Allocate(2); }
  ~FloorTable() { std::free(tags_); }
  FloorTable(const FloorTable&) = delete;
  FloorTable& operator=(const FloorTable&) = delete;

  // REQUIRES: no record of `block`.
  void Insert(void* block, uint32_t creatorId, uint32_t size) {
    const uintptr_t hash = Hash(block);
    for (size_t group = hash >> shift_, step = 1;; group = (group + step++) & groupMask_) {
      const int free = _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(kBeyond), Tags(group)));
      if (free == 0) continue;
      const size_t index = group * kWidth + static_cast<size_t>(__builtin_ctz(free));
      if (tags_[index] == kEmpty) {
        if (growthLeft_ == 0) {
          Grow();
          Insert(block, creatorId, size);
          return;
        }
        --growthLeft_;
      }
      tags_[index] = TagOf(hash);
      slots_[index] = {block, creatorId, size};
      return;
    }
  }

  // False when there is no record of `block`.
  bool Erase(const void* block) {
    const uintptr_t hash = Hash(block);
    const __m128i tag = _mm_set1_epi8(TagOf(hash));
    for (size_t group = hash >> shift_, step = 1;; group = (group + step++) & groupMask_) {
      const __m128i tags = Tags(group);
      for (int match = _mm_movemask_epi8(_mm_cmpeq_epi8(tags, tag)); match != 0;
           match &= match - 1) {
        const size_t index = group * kWidth + static_cast<size_t>(__builtin_ctz(match));
        if (slots_[index].block != block) continue;
        const bool groupHasEmpty =
            _mm_movemask_epi8(_mm_cmpeq_epi8(tags, _mm_set1_epi8(kEmpty))) != 0;
        tags_[index] = groupHasEmpty ? kEmpty : kErased;
        growthLeft_ += groupHasEmpty ? 1 : 0;
        return true;
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(tags, _mm_set1_epi8(kEmpty))) != 0) return false;
    }
  }

 private:
  static constexpr size_t kWidth = 16;
  static constexpr int8_t kEmpty = -128;
  static constexpr int8_t kErased = -2;
  static constexpr int8_t kBeyond = -1;
  static constexpr unsigned kWordBits = sizeof(uintptr_t) * 8;

  struct Slot {
    const void* block;
    uint32_t creatorId;
    uint32_t size;
  };

  static uintptr_t Hash(const void* block) {
    constexpr uintptr_t kOdd =
        static_cast<uintptr_t>(kWordBits == 64 ? 0x9E3779B97F4A7C15ull : 0x9E3779B9ull);
    return reinterpret_cast<uintptr_t>(block) * kOdd;
  }
  // The seven bits below those that pick the group.
  int8_t TagOf(uintptr_t hash) const { return static_cast<int8_t>((hash >> (shift_ - 7)) & 0x7F); }
  __m128i Tags(size_t group) const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags_ + group * kWidth));
  }

  void Allocate(size_t groups) {
    const size_t capacity = groups * kWidth;
    tags_ = static_cast<int8_t*>(std::malloc(capacity * (1 + sizeof(Slot))));
    if (tags_ == nullptr) std::abort();
    std::memset(tags_, static_cast<unsigned char>(kEmpty), capacity);
    slots_ = reinterpret_cast<Slot*>(tags_ + capacity);
    groupMask_ = groups - 1;
    unsigned bits = 0;
    while ((size_t{1} << bits) < groups) ++bits;
    shift_ = kWordBits - bits;
    growthLeft_ = capacity / 8 * 7;
  }

  void Grow() {
    int8_t* const oldTags = tags_;
    Slot* const oldSlots = slots_;
    const size_t oldCapacity = (groupMask_ + 1) * kWidth;
    Allocate((groupMask_ + 1) * 2);
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (oldTags[i] >= 0) {
        Insert(const_cast<void*>(oldSlots[i].block), oldSlots[i].creatorId, oldSlots[i].size);
      }
    }
    std::free(oldTags);
  }

  int8_t* tags_ = nullptr;
  Slot* slots_ = nullptr;
  size_t groupMask_ = 0;
  unsigned shift_ = 0;
  size_t growthLeft_ = 0;
};

// The least lock a call can take: one atomic exchange to enter, one release store to
// leave, as the shard lock's uncontended path; the stores serve one thread, so it never
// waits.
class FloorLock {
 public:
  void Enter() {
    while (held_.exchange(1, std::memory_order_acquire) != 0) {
    }
  }
  void Leave() { held_.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t> held_{0};
};

// Which parts of the floor a store takes.
enum class FloorParts { kLock, kTable, kLockAndTable };

struct FloorState {
  FloorLock lock;
  FloorTable table;
};

template <FloorParts kParts>
struct FloorPartStore {
  static constexpr bool kLocks = kParts != FloorParts::kTable;
  static constexpr bool kRecords = kParts != FloorParts::kLock;

  FloorState* state;

  void* Take(uint32_t size) const {
    auto* block = new unsigned char[size];
    if (kLocks) state->lock.Enter();
    if (kRecords) state->table.Insert(block, kBenchCreator, size);
    if (kLocks) state->lock.Leave();
    return block;
  }
  void Give(void* block) const {
    if (kLocks) state->lock.Enter();
    const bool known = !kRecords || state->table.Erase(block);
    if (known) delete[] static_cast<unsigned char*>(block);
    if (kLocks) state->lock.Leave();
  }
};

using LockedStore = FloorPartStore<FloorParts::kLock>;
using TableStore = FloorPartStore<FloorParts::kTable>;
using FloorStore = FloorPartStore<FloorParts::kLockAndTable>;

}  // namespace kavro_bench
