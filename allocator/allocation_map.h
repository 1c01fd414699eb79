// The allocator's records: one per live block, keyed by the block's address, in shards
// that each carry the lock guarding them.
//
// A block's shard follows from its address alone: the blocks of one 1 MiB region of the
// address space share a shard. Free stores commonly hand each thread its blocks from
// regions of its own (per-thread arenas), so threads meet on one lock mostly when they
// free each other's blocks, and a single thread finds its recent blocks behind locks
// that stay in its cache.
//
// Each shard is a hash table held in one array (open addressing, Robin Hood linear
// probing, erasure by backward shift): lookup, insertion and erasure take constant
// expected time. A slot holds the address multiplied by an odd constant, which maps
// addresses one to one onto the whole range: its top bits are the home slot, so a probe
// step needs a shift and no multiply. A record costs 16 bytes of the array on a 64-bit
// build (12 on a 32-bit one); the array doubles before it is 7/8 full and halves when
// it falls below 1/4, so a growing live set pays at most 16 / (7/16) = 37 bytes a
// record. Records are put in address order only for a report, in a sorted copy, so that
// whatever the report calls may change the tables meanwhile. Without memory for the copy
// the report sorts them in place and merges the shards, taking no memory, so that it can
// neither fail nor lose lines when the free store is exhausted; the map stays frozen.
//
// Locks: a shard's lock guards that shard; together the shards' locks are the
// allocator lock. Alloc and Free hold one at a time and call nothing outside the module
// while they do; whoever needs the whole map holds them all, taken in shard order
// (ScopedLock on the map). They come before any other lock (the log lock), never after.
#pragma once

#include <stdint.h>

#include <atomic>
#include <cstddef>

#include "log/log_lock_order.h"
#include "spin_lock.h"
#include "thread_annotations.h"

namespace Kavro {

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
  // removal's. False, without a call, when there is no record (always for null). May
  // give memory back to the free store when the table has become sparse.
  // REQUIRES: the shard not in report order.
  template <typename Release>
  bool Erase(const void* block, Release release) KAVRO_REQUIRES(lock_) {
    const size_t index = Find(block);
    if (index == Capacity()) return false;
    release();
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
  size_t Distance(size_t index) const KAVRO_REQUIRES(lock_);
  // Where a lookup of block starts, from the prefetch copies (any thread, no lock); null
  // without a table.
  const void* ProbeStart(const void* block) const;
  // The index of block's slot, or Capacity() when it is absent.
  size_t Find(const void* block) const KAVRO_REQUIRES(lock_);
  void EraseAt(size_t index) KAVRO_REQUIRES(lock_);
  // Places a slot whose key is absent, from `index` at probe distance `distance` on.
  // REQUIRES: a free slot exists.
  void Place(Slot slot, size_t index, size_t distance) KAVRO_REQUIRES(lock_);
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
  AllocationShard& ShardOf(const void* block);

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

  // A self-check for tests: each record in its own shard and where its table finds it,
  // no address twice, the counts right.
  bool IsConsistent() const KAVRO_REQUIRES(this);

 private:
  using BeginReport = void (*)(void* context, size_t count);
  using VisitRecord = void (*)(void* context, const AllocationRecord& record);
  size_t ReportAscending(BeginReport begin, VisitRecord visit, void* context) KAVRO_REQUIRES(this);
  // Merges the frozen shards' sorted records, lowest address first.
  void ReportInPlace(VisitRecord visit, void* context) KAVRO_REQUIRES(this);

  AllocationShard shards_[kShardCount];
};

}  // namespace Kavro
