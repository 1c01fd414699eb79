// The allocator's records: one per live block, keyed by the block's address, in shards
// that each carry the lock guarding them.
//
// A block's shard follows from its address alone: the blocks of one 1 MiB region of the
// address space share a shard. Free stores commonly hand each thread its blocks from
// regions of its own (per-thread arenas), so threads meet on one lock mostly when they
// free each other's blocks, and a single thread finds its recent blocks behind locks
// that stay in its cache.
//
// Each shard is a group-probed hash table, laid out as the published descriptions of
// Swiss tables (abseil's raw_hash_set) and F14 draw it: beside the array of slots, one
// tag byte a slot, seven bits of the key for a slot that holds a record or a mark for an
// empty or erased one. A lookup loads the tags of the sixteen slots of its home group at
// once (tag_group.h) and compares keys only in the slots whose tag matches (one in 128
// by chance), so that a probe's length costs no mispredicted branch of its own. Groups
// are aligned to sixteen slots, as F14's chunks are, and probed one after the other; a
// group that holds an empty slot ends every probe that reaches it, so an erased slot
// becomes empty again when its group holds an empty slot, else it is marked erased (a
// tombstone, taken again by a later insertion). A table of n groups finds a key's home
// group from the key's top 32 bits scaled to n (a multiply and a shift), so that its
// size need not be a power of two; tables smaller than one group (1, 2, 4 or 8 slots)
// mark the rest of their group's tags beyond their end. The key is the address
// multiplied by an odd constant, which maps addresses one to one onto the whole range.
//
// Memory: a slot costs 16 bytes on a 64-bit build (12 on a 32-bit one) and its tag one
// more; a table's tags take at least one group's 16 bytes. A table holds up to 7/8 of
// its slots in records and tombstones (a table smaller than a group, all of them); then
// it is rebuilt for its records, about 3/5 full, and it is rebuilt smaller as soon as it
// costs more than 40 bytes a record, so that the bookkeeping stays at most 40 bytes a
// record however the live set grows, shrinks or churns (a single record: 32 bytes). The
// empty map is its shards, a cache line each, and takes no table. Records are put in
// address order only for a report, in a sorted copy, so that whatever the report calls
// may change the tables meanwhile. Without memory for the copy the report sorts them in
// place and merges the shards, taking no memory, so that it can neither fail nor lose
// lines when the free store is exhausted; the map stays frozen.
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
#include "tag_group.h"
#include "thread_annotations.h"

namespace Kavro {

// How an address becomes a key, picks its shard, its home group and its tag; inline,
// because Alloc and Free use them on every call.
namespace allocation_keys {

constexpr unsigned kWordBits = sizeof(uintptr_t) * 8;

// The word's range divided by the golden ratio, made odd: multiplying by it spreads
// neighbouring addresses over the whole range (Fibonacci hashing). Being odd, it has an
// inverse, which undoes the mix.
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

// The home group among `groups`: the key's top 32 bits scaled to the count.
inline size_t HomeGroup(uintptr_t key, uint32_t groups) {
  return static_cast<size_t>((static_cast<uint64_t>(key >> (kWordBits - 32)) * groups) >> 32);
}

// Seven bits of the key that the home group leaves free: below the top 32 on a 64-bit
// build; on a 32-bit one, bits that vary within a group of any table the address space
// allows (the low bits of an aligned address are zero before the mix and stay so).
constexpr unsigned kTagShift = kWordBits == 64 ? 25 : 8;

inline int8_t TagOf(uintptr_t key) { return static_cast<int8_t>((key >> kTagShift) & 0x7F); }

}  // namespace allocation_keys

struct AllocationRecord {
  uint32_t creatorId;
  void* block;  // also the key
  uint32_t size;
};

// The tags of a shard without a table, or frozen: one group of empty slots, in which
// every lookup ends at once and every insertion finds no room left.
extern const int8_t kNoTableTags[tag_group::kWidth];

// The records of one shard and its lock, on a cache line of their own so that threads
// working on different shards do not pass the line between them.
class alignas(64) AllocationShard {
 public:
  AllocationShard() = default;
  ~AllocationShard();
  AllocationShard(const AllocationShard&) = delete;
  AllocationShard& operator=(const AllocationShard&) = delete;

  PlainSpinLock& lock() KAVRO_RETURN_CAPABILITY(lock_) { return lock_; }

  // Starts loading the tags of the group at which a lookup of `block` begins, so that
  // the cache miss overlaps the work before the lookup. Needs no lock: a table that
  // changes meanwhile costs a wasted prefetch, never a fault.
  void Prefetch(const void* block) const {
    PreFetchCacheLine(PF_TEMPORAL_LEVEL_1, ProbeStart(block));
  }

  // Sets the record of record.block (never null), inserting it or replacing the one
  // held. Returns false, changing nothing, when no memory is left for a larger table,
  // and when the shard is frozen.
  bool Record(const AllocationRecord& record) KAVRO_REQUIRES(lock_);

  // Removes the record of exactly this address, calling release() once the record is
  // found and before it goes, so that the free store's work on the block overlaps the
  // removal's; a release that takes the record is given it. False, without a call, when
  // there is no record (always for null) and when the shard is frozen (HoldsFrozen
  // answers then). May give memory back to the free store when the table has become
  // sparse.
  template <typename Release>
  bool Erase(const void* block, Release release) KAVRO_REQUIRES(lock_) {
    const size_t index = Find(allocation_keys::MixAddress(block));
    if (index == kAbsent) return false;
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
  // a table, and the address itself once it is in report order.
  struct Slot {
    uintptr_t key;
    uint32_t creatorId;
    uint32_t size;
  };

  // What a table of `capacity` slots takes from the free store.
  static size_t TableBytes(size_t capacity);

  static constexpr size_t kAbsent = ~size_t{0};
  // The most a table may cost per record before it is rebuilt smaller.
  static constexpr size_t kMostBytesPerRecord = 40;

  // Where a lookup of block starts, from the prefetch copies (any thread, no lock).
  const void* ProbeStart(const void* block) const;
  // The index of the key's slot, or kAbsent.
  size_t Find(uintptr_t key) const KAVRO_REQUIRES(lock_);
  void EraseAt(size_t index) KAVRO_REQUIRES(lock_);
  // Record's rare path, out of line: a table to make, grow or rebuild first, or a
  // frozen shard.
  bool RebuildAndRecord(const Slot& slot) KAVRO_REQUIRES(lock_);
  // Rebuilds a table grown too costly for its records; without memory it stays.
  void ShrinkIfSparse() KAVRO_REQUIRES(lock_);
  // Moves every record into a table of `capacity` slots; false when there is no memory.
  bool Rebuild(uint32_t capacity) KAVRO_REQUIRES(lock_);
  // Places a key known to be absent into a table with room for it.
  void Place(const Slot& slot) KAVRO_REQUIRES(lock_);
  // Moves the records to the front of the array, sorted by address; returns them.
  const Slot* SortInPlace() KAVRO_REQUIRES(lock_);
  // Writes each record to `out`, in no particular order; returns the end.
  AllocationRecord* CopyRecords(AllocationRecord* out) const KAVRO_REQUIRES(lock_);
  // Calls visit(address, slot) for every record.
  template <typename Visit>
  void ForEachSlot(Visit visit) const KAVRO_REQUIRES(lock_);
  bool IsConsistent(size_t shardIndex) const KAVRO_REQUIRES(lock_);

  PlainSpinLock lock_ KAVRO_ACQUIRED_BEFORE(logLockLevel);
  // The table: the tags (at least one group's), then the slots, in one block.
  int8_t* tags_ KAVRO_GUARDED_BY(lock_) = const_cast<int8_t*>(kNoTableTags);
  Slot* slots_ KAVRO_GUARDED_BY(lock_) = nullptr;
  uint32_t capacity_ KAVRO_GUARDED_BY(lock_) = 0;  // slots; 0: no table
  uint32_t groups_ KAVRO_GUARDED_BY(lock_) = 1;
  uint32_t count_ KAVRO_GUARDED_BY(lock_) = 0;
  uint32_t erased_ KAVRO_GUARDED_BY(lock_) = 0;
  // Empty slots that insertions may still fill before the table is rebuilt; 0 without
  // a table and once frozen, so that the first insertion takes the rare path.
  uint32_t growthLeft_ KAVRO_GUARDED_BY(lock_) = 0;
  // Below this many records the table costs more than kMostBytesPerRecord a record.
  uint32_t shrinkBelow_ KAVRO_GUARDED_BY(lock_) = 0;
  // tags_ and groups_ again, for Prefetch, which reads them without the lock.
  std::atomic<const int8_t*> prefetchTags_{kNoTableTags};
  std::atomic<uint32_t> prefetchGroups_{1};
  // The records sit sorted at the front of the slots: no longer a table.
  bool reportOrder_ KAVRO_GUARDED_BY(lock_) = false;
};
static_assert(sizeof(AllocationShard) == 64, "a shard is one cache line");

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

  // Take every shard's lock in shard order, and leave them in the reverse order. The
  // holder may take the whole map again, and leave it as often.
  void Enter() KAVRO_ACQUIRE();
  void Leave() KAVRO_RELEASE();

  // Holds the lock of one shard, as Alloc and Free do, or nothing on a thread that holds
  // the whole map already (the report's own calls, which Alloc and Free then serve):
  //   AllocationMap::ShardGuard guard(map, shard);
  class KAVRO_SCOPED_CAPABILITY ShardGuard {
   public:
    ShardGuard(AllocationMap& map, AllocationShard& shard)
        KAVRO_ACQUIRE(shard.lock()) KAVRO_NO_THREAD_SAFETY_ANALYSIS : lock_(shard.lock()) {
      if (!lock_.TryEnter()) held_ = map.EnterContended(lock_);
    }
    ~ShardGuard() KAVRO_RELEASE() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
      if (held_) lock_.Leave();
    }
    ShardGuard(const ShardGuard&) = delete;
    ShardGuard& operator=(const ShardGuard&) = delete;

   private:
    PlainSpinLock& lock_;
    bool held_ = true;
  };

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
  // A shard's lock found held: waits for it, or finds that this thread holds the whole
  // map. True when it took the lock.
  bool EnterContended(PlainSpinLock& lock);

  AllocationShard shards_[kShardCount];
  // The token of the thread holding the whole map, else 0; written by that thread alone,
  // so that no shard lock needs an owner of its own.
  std::atomic<uintptr_t> wholeOwner_{0};
  uint32_t wholeDepth_ = 0;  // entries beyond the first; the holder's alone
};

// The calls that Alloc and Free make on every block are defined here, so that they
// compile into them; their rare paths stay out of line.

inline const void* AllocationShard::ProbeStart(const void* block) const {
  const int8_t* tags = prefetchTags_.load(std::memory_order_relaxed);
  const uint32_t groups = prefetchGroups_.load(std::memory_order_relaxed);
  // Computed as a number: with an out-of-date size the group may lie past the table.
  return reinterpret_cast<const void*>(
      reinterpret_cast<uintptr_t>(tags) +
      allocation_keys::HomeGroup(allocation_keys::MixAddress(block), groups) * tag_group::kWidth);
}

// These read the table's shape into locals once: the compiler must otherwise load the
// members again after every store into a slot, which might alias them.

inline size_t AllocationShard::Find(uintptr_t key) const {
  const int8_t tag = allocation_keys::TagOf(key);
  const int8_t* const tags = tags_;
  const Slot* const slots = slots_;
  const uint32_t groups = groups_;
  size_t group = allocation_keys::HomeGroup(key, groups);
  for (uint32_t probed = 1;; ++probed) {
    const size_t first = group * tag_group::kWidth;
    const tag_group::Group here(tags + first);
    for (uint32_t match = here.Match(tag); match != 0; match &= match - 1) {
      const size_t index = first + tag_group::LowestBit(match);
      if (slots[index].key == key) return index;
    }
    // An empty slot ends the search: no insertion went past it.
    if (here.MatchEmpty() != 0 || probed == groups) return kAbsent;
    group = group + 1 == groups ? 0 : group + 1;
  }
}

inline bool AllocationShard::Record(const AllocationRecord& record) {
  assert(record.block != nullptr);
  const Slot slot{allocation_keys::MixAddress(record.block), record.creatorId, record.size};
  const int8_t tag = allocation_keys::TagOf(slot.key);
  int8_t* const tags = tags_;
  Slot* const slots = slots_;
  const uint32_t groups = groups_;
  size_t group = allocation_keys::HomeGroup(slot.key, groups);
  size_t free = kAbsent;  // the first free slot on the key's probe
  for (uint32_t probed = 1;; ++probed) {
    const size_t first = group * tag_group::kWidth;
    const tag_group::Group here(tags + first);
    for (uint32_t match = here.Match(tag); match != 0; match &= match - 1) {
      const size_t index = first + tag_group::LowestBit(match);
      if (slots[index].key == slot.key) {
        slots[index] = slot;
        return true;
      }
    }
    if (free == kAbsent) {
      const uint32_t freeHere = here.MatchFree();
      if (freeHere != 0) free = first + tag_group::LowestBit(freeHere);
    }
    if (here.MatchEmpty() != 0 || probed == groups) break;
    group = group + 1 == groups ? 0 : group + 1;
  }
  if (free == kAbsent) return RebuildAndRecord(slot);
  if (tags[free] == tag_group::kEmpty) {
    if (growthLeft_ == 0) return RebuildAndRecord(slot);
    --growthLeft_;
  } else {
    --erased_;
  }
  tags[free] = tag;
  slots[free] = slot;
  ++count_;
  return true;
}

inline void AllocationShard::EraseAt(size_t index) {
  // A group without an empty slot may have sent an insertion on to the next group, whose
  // searches must go on past it: the slot is marked erased there, else empty again.
  const tag_group::Group group(tags_ + (index & ~(tag_group::kWidth - 1)));
  if (group.MatchEmpty() != 0 || groups_ == 1) {
    tags_[index] = tag_group::kEmpty;
    ++growthLeft_;
  } else {
    tags_[index] = tag_group::kErased;
    ++erased_;
  }
  if (--count_ < shrinkBelow_) ShrinkIfSparse();
}

}  // namespace Kavro
