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
// tag byte a slot, seven bits of the key for a slot that holds a record, a mark for an
// empty one. A lookup loads the sixteen tag bytes of its home group at once
// (tag_group.h) and compares keys only in the slots whose tag matches (one in 128 by
// chance), so that a probe's length costs no mispredicted branch of its own. As in F14,
// a group holds 15 slots and its first byte counts the records that live past the
// group although their probe passed through it (saturating at 255): a lookup ends at
// the first group whose count is 0, so an erasure simply empties its slot and lowers
// the counts its record had raised, and the table keeps no tombstones, whose build-up
// under churn would otherwise lengthen the probes of absent keys until a rebuild. Groups
// are probed one after the other. A table of n groups finds a key's home group from the
// key's top 32 bits scaled to n (a multiply and a shift), so that its size need not be
// a power of two. Tables smaller than one group (1, 2, 4 or 8 slots) mark the rest of
// their tags beyond their end; those of 1, 2 or 4 slots keep 8 bytes of tags, and the
// load of their group's 16 reads on into their slots, whose lanes a mask leaves out.
// The key is the address multiplied by an odd constant, which maps addresses one to
// one onto the whole range.
//
// Memory: a slot costs 16 bytes on a 64-bit build (12 on a 32-bit one) and a group of
// 15 slots 16 bytes of tags; the smallest table, of one slot, takes 24 bytes. A table
// holds up to 7/8 of its slots (a table of one group, all 15); then it is rebuilt for
// its records, about 3/5 full, and it is rebuilt smaller as soon as it costs more than
// 40 bytes a record, so that a table of a group or more costs at most 40 bytes a record
// however the live set grows, shrinks or churns. A smaller table (at most 8 slots, 144
// bytes) stays until it is less than a quarter full, so that a shard whose few records
// come and go does not rebuild it each time. The empty map is its shards, a cache line
// each, and takes no table. Records are put in address order only for a report, in a
// sorted copy, so that whatever the report calls may change the tables meanwhile.
// Without memory for the copy the report sorts them in place and merges the shards,
// taking no memory, so that it can neither fail nor lose lines when the free store is
// exhausted; the map stays frozen.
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

// The tags of a shard without a table, or frozen: one group of empty slots, whose
// lookups end there, and in which every insertion finds no room left.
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
    const uintptr_t key = allocation_keys::MixAddress(block);
    const Position at = Find(key);
    if (at.group == kAbsent) return false;
    const Slot& slot = slots_[SlotIndex(at)];
    if constexpr (std::is_invocable_v<Release, const AllocationRecord&>) {
      release(AllocationRecord{slot.creatorId, const_cast<void*>(block), slot.size});
    } else {
      release();
    }
    EraseAt(key, at);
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
  // A slot by its group and its place in the group, and how many groups its probe
  // passed before it.
  struct Position {
    size_t group;
    uint32_t lane;
    uint32_t distance;
  };

  static constexpr size_t kAbsent = ~size_t{0};
  // A group's first byte is its count, lanes 1 to 15 its slots' tags.
  static constexpr size_t kLanes = tag_group::kWidth - 1;  // slots a group
  static constexpr size_t kOverflowByte = 0;
  static constexpr uint16_t kGroupLanes = 0xFFFE;
  static constexpr uint8_t kOverflowSaturated = 255;
  // The most a table may cost per record before it is rebuilt smaller.
  static constexpr size_t kMostBytesPerRecord = 40;

  // What a table of `capacity` slots takes from the free store.
  static size_t TableBytes(size_t capacity);
  static size_t SlotIndex(const Position& at) { return at.group * kLanes + at.lane - 1; }
  static size_t TagIndex(const Position& at) { return at.group * tag_group::kWidth + at.lane; }
  size_t NextGroup(size_t group) const KAVRO_REQUIRES(lock_) {
    return group + 1 == groups_ ? 0 : group + 1;
  }
  uint8_t& OverflowOf(size_t group) KAVRO_REQUIRES(lock_) {
    return reinterpret_cast<uint8_t&>(tags_[group * tag_group::kWidth + kOverflowByte]);
  }

  // Where a lookup of block starts, from the prefetch copies (any thread, no lock).
  const void* ProbeStart(const void* block) const;
  // The position of the key's record; group kAbsent when there is none.
  Position Find(uintptr_t key) const KAVRO_REQUIRES(lock_);
  void EraseAt(uintptr_t key, const Position& at) KAVRO_REQUIRES(lock_);
  // Record's rare paths, out of line: a table to make, grow or rebuild first, or a
  // frozen shard; and a record that does not fit into its home group.
  bool RebuildAndRecord(const Slot& slot) KAVRO_REQUIRES(lock_);
  bool RecordBeyondHome(const Slot& slot) KAVRO_REQUIRES(lock_);
  // Lowers the counts of the groups from the key's home up to, not including, `group`.
  void ForgetOverflow(uintptr_t key, size_t group) KAVRO_REQUIRES(lock_);
  // Rebuilds a table grown too costly for its records; without memory it stays.
  void ShrinkIfSparse() KAVRO_REQUIRES(lock_);
  // Moves every record into a table of `capacity` slots; false when there is no memory.
  bool Rebuild(uint32_t capacity) KAVRO_REQUIRES(lock_);
  // Places a key known to be absent into the first empty slot of its probe, raising the
  // counts of the groups it passes. REQUIRES: an empty slot.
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
  // The table: the tags (a group's 16 bytes for each 15 slots), then the slots, in one
  // block.
  int8_t* tags_ KAVRO_GUARDED_BY(lock_) = const_cast<int8_t*>(kNoTableTags);
  Slot* slots_ KAVRO_GUARDED_BY(lock_) = nullptr;
  uint32_t capacity_ KAVRO_GUARDED_BY(lock_) = 0;  // slots; 0: no table
  uint32_t groups_ KAVRO_GUARDED_BY(lock_) = 1;
  uint32_t count_ KAVRO_GUARDED_BY(lock_) = 0;
  // Records that insertions may still add before the table is rebuilt; 0 without a
  // table and once frozen, so that the first insertion takes the rare path.
  uint32_t growthLeft_ KAVRO_GUARDED_BY(lock_) = 0;
  // Below this many records the table is rebuilt smaller.
  uint32_t shrinkBelow_ KAVRO_GUARDED_BY(lock_) = 0;
  // tags_ and groups_ again, for Prefetch, which reads them without the lock.
  std::atomic<const int8_t*> prefetchTags_{kNoTableTags};
  std::atomic<uint32_t> prefetchGroups_{1};
  // The lanes of a group that hold slots: all 15, or those of a smaller table.
  uint16_t lanes_ KAVRO_GUARDED_BY(lock_) = kGroupLanes;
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

  // Sets the record of record.block under its shard's lock, as Alloc does for every
  // block; false as AllocationShard::Record.
  bool Record(const AllocationRecord& record);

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

inline bool AllocationMap::Record(const AllocationRecord& record) {
  AllocationShard& shard = ShardOf(record.block);
  ShardGuard guard(*this, shard);
  return shard.Record(record);
}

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

inline AllocationShard::Position AllocationShard::Find(uintptr_t key) const {
  const int8_t tag = allocation_keys::TagOf(key);
  const int8_t* const tags = tags_;
  const Slot* const slots = slots_;
  const uint32_t groups = groups_;
  const uint32_t lanes = lanes_;
  size_t group = allocation_keys::HomeGroup(key, groups);
  for (uint32_t probed = 1;; ++probed) {
    const int8_t* const groupTags = tags + group * tag_group::kWidth;
    const tag_group::Group here(groupTags);
    for (uint32_t match = here.Match(tag) & lanes; match != 0; match &= match - 1) {
      const uint32_t lane = tag_group::LowestBit(match);
      if (slots[group * kLanes + lane - 1].key == key) return {group, lane, probed - 1};
    }
    if (groupTags[kOverflowByte] == 0 || probed == groups) return {kAbsent, 0, 0};
    group = group + 1 == groups ? 0 : group + 1;
  }
}

inline bool AllocationShard::Record(const AllocationRecord& record) {
  assert(record.block != nullptr);
  const Slot slot{allocation_keys::MixAddress(record.block), record.creatorId, record.size};
  const int8_t tag = allocation_keys::TagOf(slot.key);
  int8_t* const tags = tags_;
  Slot* const slots = slots_;
  const size_t home = allocation_keys::HomeGroup(slot.key, groups_);
  int8_t* const homeTags = tags + home * tag_group::kWidth;
  const tag_group::Group here(homeTags);
  const uint32_t lanes = lanes_;
  for (uint32_t match = here.Match(tag) & lanes; match != 0; match &= match - 1) {
    Slot& held = slots[home * kLanes + tag_group::LowestBit(match) - 1];
    if (held.key == slot.key) {
      held = slot;
      return true;
    }
  }
  // A record elsewhere, a home group without an empty slot, or no room left: rare.
  const uint32_t empty = here.MatchEmpty() & lanes;
  if (homeTags[kOverflowByte] != 0 || empty == 0 || growthLeft_ == 0) {
    return RecordBeyondHome(slot);
  }
  const size_t lane = tag_group::LowestBit(empty);
  homeTags[lane] = tag;
  slots[home * kLanes + lane - 1] = slot;
  --growthLeft_;
  ++count_;
  return true;
}

inline void AllocationShard::EraseAt(uintptr_t key, const Position& at) {
  tags_[TagIndex(at)] = tag_group::kEmpty;
  ++growthLeft_;
  if (at.distance != 0) ForgetOverflow(key, at.group);
  if (--count_ < shrinkBelow_) ShrinkIfSparse();
}

}  // namespace Kavro
