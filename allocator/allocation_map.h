// The allocator's records: one per live block, keyed by the block's address, in shards
// that each carry the lock guarding them.
//
// A block's shard follows from its address alone: the blocks of one 1 MiB region of the
// address space share a shard. Free stores commonly hand each thread its blocks from
// regions of its own (per-thread arenas), so threads meet on one lock mostly when they
// free each other's blocks, and a single thread finds its recent blocks behind locks
// that stay in its cache.
//
// Each shard is a hash table held in one array (open addressing, linear probing,
// erasure by backward shift): lookup, insertion and erasure take constant expected
// time. Insertion only looks for the first free slot, and moves no other record (Robin
// Hood placement, tried before, moved a run of records on a third of the insertions of
// real programs' traces for no shorter lookups on average). A slot holds the address
// multiplied by an odd constant, which maps addresses one to one onto the whole range:
// its top bits are the home slot, so a probe step needs a shift and no multiply. A
// record costs 16 bytes of the array on a 64-bit build (12 on a 32-bit one); the array
// doubles before it is 4/5 full and halves when it falls below 1/4, so a growing live
// set pays at most 16 / (4/10) = 40 bytes a record. Records are put in address order
// only for a report, in a sorted copy, so that whatever the report calls may change the
// tables meanwhile. Without memory for the copy the report sorts them in place and
// merges the shards, taking no memory, so that it can neither fail nor lose lines when
// the free store is exhausted; the map stays frozen.
//
// Locks: a shard's lock guards that shard; together the shards' locks are the
// allocator lock. Alloc and Free hold one at a time and call nothing outside the module
// while they do; whoever needs the whole map holds them all, taken in shard order
// (ScopedLock on the map). They come before any other lock (the log lock), never after.
#pragma once

#include <stdint.h>

#include <atomic>
#include <cassert>
#include <cstddef>
#include <type_traits>

#include "log/log_lock_order.h"
#include "spin_lock.h"
#include "thread_annotations.h"

namespace Kavro {

// How an address becomes a key and picks its shard; inline, because Alloc and Free
// use them on every call.
namespace allocation_keys {

constexpr unsigned kWordBits = sizeof(uintptr_t) * 8;

// The word's range divided by the golden ratio, made odd: multiplying by it spreads
// neighbouring addresses over the whole range, whose top bits then pick a slot
// (Fibonacci hashing). Being odd, it has an inverse, which undoes the mix.
constexpr uintptr_t kFibonacci =
    static_cast<uintptr_t>(kWordBits == 64 ? 0x9E3779B97F4A7C15ull : 0x9E3779B9ull);

inline uintptr_t MixAddress(const void* block) {
  return reinterpret_cast<uintptr_t>(block) * kFibonacci;
}

// Blocks of one 1 MiB region share a shard.
constexpr unsigned kRegionBits = 20;
constexpr unsigned kShardBits = 7;

inline size_t ShardIndex(uintptr_t address) {
  return static_cast<size_t>(((address >> kRegionBits) * kFibonacci) >> (kWordBits - kShardBits));
}

}  // namespace allocation_keys

struct AllocationRecord {
  uint32_t creatorId;
  void* block;  // also the key
  uint32_t size;
};

// The records of one shard and its lock, on a cache line of their own so that threads
// working on different shards do not pass the line between them.
class alignas(64) AllocationShard {
 public:
  AllocationShard() = default;
  ~AllocationShard();
  AllocationShard(const AllocationShard&) = delete;
  AllocationShard& operator=(const AllocationShard&) = delete;

  SpinLock& lock() KAVRO_RETURN_CAPABILITY(lock_) { return lock_; }

  // Starts loading the slot at which a lookup of `block` begins, so that the cache miss
  // overlaps the work before the lookup. Needs no lock: a table that changes meanwhile
  // costs a wasted prefetch, never a fault.
  void Prefetch(const void* block) const {
    PreFetchCacheLine(PF_TEMPORAL_LEVEL_1, ProbeStart(block));
  }

  // Sets the record of record.block (never null), inserting it or replacing the one
  // held. Returns false, changing nothing, when no memory is left for a larger table.
  // REQUIRES: the shard not in report order.
  bool Record(const AllocationRecord& record) KAVRO_REQUIRES(lock_);

  // Removes the record of exactly this address, calling release() once the record is
  // found and before it goes, so that the free store's work on the block overlaps the
  // removal's; a release that takes the record is given it. False, without a call, when
  // there is no record (always for null). May give memory back to the free store when
  // the table has become sparse.
  // REQUIRES: the shard not in report order.
  template <typename Release>
  bool Erase(const void* block, Release release) KAVRO_REQUIRES(lock_) {
    const size_t index = Find(block);
    if (index == Capacity()) return false;
    if constexpr (std::is_invocable_v<Release, const AllocationRecord&>) {
      release(
          AllocationRecord{slots_[index].creatorId, const_cast<void*>(block), slots_[index].size});
    } else {
      release();
    }
    EraseAt(index);
    return true;
  }

  size_t Count() const KAVRO_REQUIRES(lock_) { return count_; }

  // Whether a report without memory for its copy sorted the records in place: from then
  // on the shard takes no record and erases none, and only HoldsFrozen looks them up.
  bool Frozen() const KAVRO_REQUIRES(lock_) { return reportOrder_; }
  // Whether a frozen shard holds a record of exactly this address.
  bool HoldsFrozen(const void* block) const KAVRO_REQUIRES(lock_);

 private:
  friend class AllocationMap;

  // A record as the table holds it: the key first, so that it packs into 16 bytes on a
  // 64-bit build. The key is the block's address mixed (MixAddress) while the shard is
  // a table, and the address itself once it is in report order. An empty slot has the
  // key 0, which is the mix of the null address.
  struct Slot {
    uintptr_t key;
    uint32_t creatorId;
    uint32_t size;
  };

  size_t Capacity() const KAVRO_REQUIRES(lock_) {
    return slots_ != nullptr ? size_t{1} << capacityBits_ : 0;
  }
  size_t Home(uintptr_t key) const KAVRO_REQUIRES(lock_) {
    return key >> (sizeof(uintptr_t) * 8 - capacityBits_);
  }
  // At most 4/5 of a table is used: linear probing keeps its runs short that full.
  static bool FitsInTable(size_t count, size_t capacity) { return count * 5 <= capacity * 4; }
  // Below 1/4 use a table halves, which leaves it up to half full: far enough from the
  // growth point that a live set swinging around one size does not resize every time.
  static bool IsSparse(size_t count, size_t capacity) { return count * 4 < capacity; }
  // The smallest table has two slots, so that one record costs no more than 32 bytes.
  static constexpr uint32_t kSmallestBits = 1;
  // Where a lookup of block starts, from the prefetch copies (any thread, no lock); null
  // without a table.
  const void* ProbeStart(const void* block) const;
  // The index of block's slot, or Capacity() when it is absent.
  size_t Find(const void* block) const KAVRO_REQUIRES(lock_);
  void EraseAt(size_t index) KAVRO_REQUIRES(lock_);
  // Places a slot whose key is absent in the first free slot from its home on.
  // REQUIRES: a free slot exists.
  void Place(Slot slot) KAVRO_REQUIRES(lock_);
  // Record's rare path, out of line: a table to make or double first.
  bool GrowAndPlace(Slot slot) KAVRO_REQUIRES(lock_);
  // Halves a sparse table; without memory for the smaller table the larger one stays.
  void ShrinkIfSparse() KAVRO_REQUIRES(lock_);
  // Moves every record into a table of 2^bits slots; false when there is no memory.
  bool Resize(uint32_t bits) KAVRO_REQUIRES(lock_);
  // Moves the records to the front of the array, sorted by address; returns them.
  const Slot* SortInPlace() KAVRO_REQUIRES(lock_);
  // Writes each record to `out`, in no particular order; returns the end.
  AllocationRecord* CopyRecords(AllocationRecord* out) const KAVRO_REQUIRES(lock_);
  bool IsConsistent(size_t shardIndex) const KAVRO_REQUIRES(lock_);

  SpinLock lock_ KAVRO_ACQUIRED_BEFORE(logLockLevel);
  Slot* slots_ KAVRO_GUARDED_BY(lock_) = nullptr;
  uint32_t capacityBits_ KAVRO_GUARDED_BY(lock_) = 0;
  uint32_t count_ KAVRO_GUARDED_BY(lock_) = 0;
  // The records sit sorted at the front: no longer a table.
  bool reportOrder_ KAVRO_GUARDED_BY(lock_) = false;
  // slots_ and capacityBits_ again, for Prefetch, which reads them without the lock.
  std::atomic<const Slot*> prefetchSlots_{nullptr};
  std::atomic<uint32_t> prefetchBits_{0};
};

// The whole map is a lock too: holding it holds every shard's lock.
//   ScopedLock whole(map);
class KAVRO_CAPABILITY("allocation map") AllocationMap {
 public:
  // Enough that threads seldom meet on a lock.
  static constexpr size_t kShardCount = 128;

  AllocationMap() = default;
  // Discards the records; the blocks they describe are not touched.
  ~AllocationMap() = default;
  AllocationMap(const AllocationMap&) = delete;
  AllocationMap& operator=(const AllocationMap&) = delete;

  // The shard that holds, or would hold, the record of `block`.
  AllocationShard& ShardOf(const void* block) {
    return shards_[allocation_keys::ShardIndex(reinterpret_cast<uintptr_t>(block))];
  }

  // Take every shard's lock in shard order, and leave them in the reverse order.
  void Enter() KAVRO_ACQUIRE();
  void Leave() KAVRO_RELEASE();

  // The number of records.
  size_t Count() const KAVRO_REQUIRES(this);

  // Reports the records held when it is called: begin(count) once when there are any,
  // then visit(record) for each, lowest address first; returns the count. The report
  // reads a sorted copy taken from the free store, so begin and visit may call Alloc and
  // Free on this thread, which holds the map: they change the tables, never the report.
  // Without memory for the copy, the shards are sorted in place and merged, taking no
  // memory, and stay frozen (AllocationShard::Frozen): the report is the map's last use.
  template <typename Begin, typename Visit>
  size_t ReportAscending(Begin begin, Visit visit) KAVRO_REQUIRES(this) {
    struct Callbacks {
      Begin& begin;
      Visit& visit;
    } callbacks{begin, visit};
    return ReportAscending(
        [](void* context, size_t count) { static_cast<Callbacks*>(context)->begin(count); },
        [](void* context, const AllocationRecord& record) {
          static_cast<Callbacks*>(context)->visit(record);
        },
        &callbacks);
  }

  // Calls visit(record) for every record, in no particular order, leaving the map as
  // it is: the walk of a live view, which any later use may follow.
  template <typename Visit>
  void ForEach(Visit visit) const KAVRO_REQUIRES(this) {
    ForEach([](void* context,
               const AllocationRecord& record) { (*static_cast<Visit*>(context))(record); },
            &visit);
  }

  // A self-check for tests: each record in its own shard and where its table finds it,
  // no address twice, the counts right.
  bool IsConsistent() const KAVRO_REQUIRES(this);

 private:
  using BeginReport = void (*)(void* context, size_t count);
  using VisitRecord = void (*)(void* context, const AllocationRecord& record);
  size_t ReportAscending(BeginReport begin, VisitRecord visit, void* context) KAVRO_REQUIRES(this);
  // Merges the frozen shards' sorted records, lowest address first.
  void ReportInPlace(VisitRecord visit, void* context) KAVRO_REQUIRES(this);
  void ForEach(VisitRecord visit, void* context) const KAVRO_REQUIRES(this);

  AllocationShard shards_[kShardCount];
};

// The calls that Alloc and Free make on every block are defined here, so that they
// compile into them; their rare paths stay out of line.

inline const void* AllocationShard::ProbeStart(const void* block) const {
  const Slot* slots = prefetchSlots_.load(std::memory_order_relaxed);
  if (slots == nullptr) return nullptr;
  const uint32_t bits = prefetchBits_.load(std::memory_order_relaxed);
  // Computed as a number: with an out-of-date size the slot may lie past the table.
  return reinterpret_cast<const void*>(
      reinterpret_cast<uintptr_t>(slots) +
      (allocation_keys::MixAddress(block) >> (allocation_keys::kWordBits - bits)) * sizeof(Slot));
}

// These read the table's shape into locals once: the compiler must otherwise load the
// members again after every store into a slot, which might alias them.

inline size_t AllocationShard::Find(const void* block) const {
  const size_t capacity = Capacity();
  const uintptr_t key = allocation_keys::MixAddress(block);
  if (key == 0 || capacity == 0) return capacity;
  const Slot* const slots = slots_;
  const size_t mask = capacity - 1;
  const unsigned shift = allocation_keys::kWordBits - capacityBits_;
  // A key sits in the run of filled slots that starts at or before its home: a free
  // slot ends the search.
  for (size_t index = key >> shift;; index = (index + 1) & mask) {
    const uintptr_t resident = slots[index].key;
    if (resident == key) return index;
    if (resident == 0) return capacity;
  }
}

inline bool AllocationShard::Record(const AllocationRecord& record) {
  assert(!reportOrder_ && record.block != nullptr);
  const Slot slot{allocation_keys::MixAddress(record.block), record.creatorId, record.size};
  const size_t capacity = Capacity();
  if (capacity == 0) return GrowAndPlace(slot);
  Slot* const slots = slots_;
  const size_t mask = capacity - 1;
  const unsigned shift = allocation_keys::kWordBits - capacityBits_;
  for (size_t index = slot.key >> shift;; index = (index + 1) & mask) {
    Slot& here = slots[index];
    if (here.key == slot.key) {
      here = slot;
      return true;
    }
    if (here.key == 0) {
      if (!FitsInTable(count_ + 1, capacity)) return GrowAndPlace(slot);
      here = slot;
      ++count_;
      return true;
    }
  }
}

inline void AllocationShard::EraseAt(size_t hole) {
  assert(!reportOrder_);
  Slot* const slots = slots_;
  const uint32_t bits = capacityBits_;
  const size_t capacity = size_t{1} << bits;
  const size_t mask = capacity - 1;
  const unsigned shift = allocation_keys::kWordBits - bits;
  // Backward shift: a record further on in the run whose home lies at or before the
  // hole (cyclically) fills it, and leaves its own slot as the next hole, so that no
  // search meets a free slot before its key.
  for (size_t next = (hole + 1) & mask;; next = (next + 1) & mask) {
    const uintptr_t key = slots[next].key;
    if (key == 0) break;
    if (((next - (key >> shift)) & mask) >= ((next - hole) & mask)) {
      slots[hole] = slots[next];
      hole = next;
    }
  }
  slots[hole] = Slot{};
  const uint32_t count = --count_;
  if (bits > kSmallestBits && IsSparse(count, capacity)) ShrinkIfSparse();
}

}  // namespace Kavro
