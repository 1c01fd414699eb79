#include "allocation_map.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace Kavro {
namespace {

using allocation_keys::kFibonacci;
using allocation_keys::kShardBits;
using allocation_keys::ShardIndex;

// The inverse of an odd number modulo the word's range, by Newton's iteration: each
// step doubles the correct low bits, and the number itself is its own inverse to 3.
constexpr uintptr_t InverseOf(uintptr_t odd) {
  uintptr_t inverse = odd;
  for (int step = 0; step < 5; ++step) inverse *= 2 - odd * inverse;
  return inverse;
}
constexpr uintptr_t kUnmix = InverseOf(kFibonacci);
static_assert(kFibonacci * kUnmix == 1, "the mix must be undone exactly");

uintptr_t UnmixKey(uintptr_t key) { return key * kUnmix; }

static_assert(AllocationMap::kShardCount == size_t{1} << kShardBits, "one shard per index");

using tag_group::kWidth;

// A table's tags: one a slot, and at least a group's, which a lookup loads whole.
size_t TagBytes(size_t capacity) { return capacity > kWidth ? capacity : kWidth; }

// The tags come first in the table's block; the slots that follow them stay aligned.
static_assert(kWidth % alignof(uintptr_t) == 0, "the slots follow the tags aligned");

}  // namespace

alignas(kWidth) const int8_t kNoTableTags[kWidth] = {
    tag_group::kEmpty, tag_group::kEmpty, tag_group::kEmpty, tag_group::kEmpty,
    tag_group::kEmpty, tag_group::kEmpty, tag_group::kEmpty, tag_group::kEmpty,
    tag_group::kEmpty, tag_group::kEmpty, tag_group::kEmpty, tag_group::kEmpty,
    tag_group::kEmpty, tag_group::kEmpty, tag_group::kEmpty, tag_group::kEmpty};

size_t AllocationShard::TableBytes(size_t capacity) {
  return TagBytes(capacity) + capacity * sizeof(Slot);
}

AllocationShard::~AllocationShard() {
  if (capacity_ != 0) ::operator delete(reinterpret_cast<int8_t*>(slots_) - TagBytes(capacity_));
}

namespace {

// How many records and tombstones a table may hold: all of a table of one group or
// less, whose probes end with the group, else 7/8, so that every probe meets an empty
// slot before long.
uint32_t MostUsed(uint32_t capacity) { return capacity <= kWidth ? capacity : capacity / 8 * 7; }

// The table for `count` records: 1, 2, 4 or 8 slots while they fit, else whole groups
// about 3/5 full, yet never costing more than the most bytes a record allowed and
// always with room for the count.
uint32_t CapacityFor(size_t count, size_t groupBytes, size_t mostBytesPerRecord) {
  if (count <= kWidth / 2) {
    uint32_t capacity = 1;
    while (capacity < count) capacity *= 2;
    return capacity;
  }
  size_t groups = (count * 5 + 47) / 48;
  groups = std::min(groups, count * mostBytesPerRecord / groupBytes);
  groups = std::max(groups, count / (kWidth / 8 * 7) + 1);
  return static_cast<uint32_t>(groups * kWidth);
}

}  // namespace

bool AllocationShard::Rebuild(uint32_t capacity) {
  const size_t tagBytes = TagBytes(capacity);
  auto* block = static_cast<int8_t*>(::operator new(TableBytes(capacity), std::nothrow));
  if (block == nullptr) return false;
  int8_t* const oldTags = tags_;
  Slot* const oldSlots = slots_;
  const uint32_t oldCapacity = capacity_;
  std::fill(block, block + capacity, tag_group::kEmpty);
  std::fill(block + capacity, block + tagBytes, tag_group::kBeyond);
  tags_ = block;
  slots_ = reinterpret_cast<Slot*>(block + tagBytes);
  capacity_ = capacity;
  groups_ = capacity > kWidth ? capacity / static_cast<uint32_t>(kWidth) : 1;
  erased_ = 0;
  growthLeft_ = MostUsed(capacity);
  shrinkBelow_ =
      static_cast<uint32_t>((TableBytes(capacity) + kMostBytesPerRecord - 1) / kMostBytesPerRecord);
  if (capacity == 1) shrinkBelow_ = 0;
  prefetchTags_.store(tags_, std::memory_order_relaxed);
  prefetchGroups_.store(groups_, std::memory_order_relaxed);
  for (size_t i = 0; i < oldCapacity; ++i) {
    if (oldTags[i] >= 0) Place(oldSlots[i]);
  }
  if (oldCapacity != 0) ::operator delete(oldTags);
  return true;
}

void AllocationShard::Place(const Slot& slot) {
  size_t group = allocation_keys::HomeGroup(slot.key, groups_);
  for (;;) {
    const uint32_t free = tag_group::Group(tags_ + group * kWidth).MatchFree();
    if (free != 0) {
      const size_t index = group * kWidth + tag_group::LowestBit(free);
      tags_[index] = allocation_keys::TagOf(slot.key);
      slots_[index] = slot;
      --growthLeft_;
      return;
    }
    group = group + 1 == groups_ ? 0 : group + 1;
  }
}

bool AllocationShard::RebuildAndRecord(const Slot& slot) {
  if (reportOrder_) return false;
  if (!Rebuild(CapacityFor(count_ + size_t{1}, TableBytes(kWidth), kMostBytesPerRecord)))
    return false;
  Place(slot);
  ++count_;
  return true;
}

void AllocationShard::ShrinkIfSparse() {
  Rebuild(CapacityFor(count_, TableBytes(kWidth), kMostBytesPerRecord));
}

template <typename Visit>
void AllocationShard::ForEachSlot(Visit visit) const {
  if (reportOrder_) {
    for (size_t i = 0; i < count_; ++i) visit(slots_[i].key, slots_[i]);
    return;
  }
  for (size_t i = 0; i < capacity_; ++i) {
    if (tags_[i] >= 0) visit(UnmixKey(slots_[i].key), slots_[i]);
  }
}

const AllocationShard::Slot* AllocationShard::SortInPlace() {
  if (!reportOrder_) {
    size_t filled = 0;
    for (size_t i = 0; i < capacity_; ++i) {
      if (tags_[i] >= 0)
        slots_[filled++] = {UnmixKey(slots_[i].key), slots_[i].creatorId, slots_[i].size};
    }
    std::sort(slots_, slots_ + filled, [](const Slot& a, const Slot& b) { return a.key < b.key; });
    // No lookup finds a record now and every insertion takes the rare path, which
    // refuses it.
    tags_ = const_cast<int8_t*>(kNoTableTags);
    groups_ = 1;
    growthLeft_ = 0;
    shrinkBelow_ = 0;
    prefetchTags_.store(kNoTableTags, std::memory_order_relaxed);
    prefetchGroups_.store(1, std::memory_order_relaxed);
    reportOrder_ = true;
  }
  return slots_;
}

bool AllocationShard::HoldsFrozen(const void* block) const {
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  const Slot* const first = slots_;
  const Slot* const end = first + count_;
  const Slot* found = std::lower_bound(
      first, end, address, [](const Slot& slot, uintptr_t key) { return slot.key < key; });
  return found != end && found->key == address;
}

AllocationRecord* AllocationShard::CopyRecords(AllocationRecord* out) const {
  ForEachSlot([&out](uintptr_t address, const Slot& slot) {
    *out++ = {slot.creatorId, reinterpret_cast<void*>(address), slot.size};
  });
  return out;
}

bool AllocationShard::IsConsistent(size_t shardIndex) const {
  if (count_ > capacity_) return false;
  if (reportOrder_) {
    // Sorted at the front, each address once, and nothing found by a lookup.
    for (size_t i = 0; i < count_; ++i) {
      if (ShardIndex(slots_[i].key) != shardIndex) return false;
      if (i > 0 && slots_[i - 1].key >= slots_[i].key) return false;
    }
    return tags_ == kNoTableTags && growthLeft_ == 0;
  }
  if (capacity_ == 0) return count_ == 0 && tags_ == kNoTableTags && growthLeft_ == 0;
  size_t full = 0;
  size_t erased = 0;
  for (size_t i = 0; i < TagBytes(capacity_); ++i) {
    const int8_t tag = tags_[i];
    if (i >= capacity_) {
      if (tag != tag_group::kBeyond) return false;
    } else if (tag == tag_group::kErased) {
      ++erased;
    } else if (tag >= 0) {
      ++full;
      const uintptr_t key = slots_[i].key;
      if (tag != allocation_keys::TagOf(key)) return false;
      if (ShardIndex(UnmixKey(key)) != shardIndex) return false;
      // Misplaced, past an empty slot, or a second record of an address found earlier.
      if (Find(key) != i) return false;
    } else if (tag != tag_group::kEmpty) {
      return false;
    }
  }
  // Tombstones only where a table of several groups needs them.
  if (groups_ == 1 && erased != 0) return false;
  return full == count_ && erased == erased_ &&
         count_ + erased_ + growthLeft_ == MostUsed(capacity_);
}

size_t AllocationMap::Count() const KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  size_t count = 0;
  for (const AllocationShard& shard : shards_) count += shard.count_;
  return count;
}

size_t AllocationMap::ReportAscending(BeginReport begin, VisitRecord visit,
                                      void* context) KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  const size_t count = Count();
  if (count == 0) return 0;
  struct Copy {
    AllocationRecord* records;
    ~Copy() { ::operator delete(records); }
  } copy{static_cast<AllocationRecord*>(
      ::operator new(count * sizeof(AllocationRecord), std::nothrow))};
  if (copy.records == nullptr) {
    // Frozen before begin, which may already call Alloc or Free.
    for (AllocationShard& shard : shards_) shard.SortInPlace();
    begin(context, count);
    ReportInPlace(visit, context);
    return count;
  }
  AllocationRecord* end = copy.records;
  for (const AllocationShard& shard : shards_) end = shard.CopyRecords(end);
  std::sort(copy.records, end, [](const AllocationRecord& a, const AllocationRecord& b) {
    return reinterpret_cast<uintptr_t>(a.block) < reinterpret_cast<uintptr_t>(b.block);
  });
  begin(context, count);
  for (const AllocationRecord* record = copy.records; record != end; ++record) {
    visit(context, *record);
  }
  return count;
}

void AllocationMap::ReportInPlace(VisitRecord visit,
                                  void* context) KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  using Slot = AllocationShard::Slot;
  // One cursor per shard with records, in a heap ordered by the address it points at.
  struct Cursor {
    const Slot* next;
    const Slot* end;
  };
  Cursor cursors[kShardCount];
  size_t active = 0;
  for (AllocationShard& shard : shards_) {
    if (shard.count_ == 0) continue;
    const Slot* first = shard.SortInPlace();
    cursors[active++] = {first, first + shard.count_};
  }
  const auto later = [](const Cursor& a, const Cursor& b) { return a.next->key > b.next->key; };
  std::make_heap(cursors, cursors + active, later);
  while (active > 0) {
    std::pop_heap(cursors, cursors + active, later);
    Cursor& lowest = cursors[active - 1];
    const Slot& slot = *lowest.next;
    visit(context, {slot.creatorId, reinterpret_cast<void*>(slot.key), slot.size});
    if (++lowest.next == lowest.end) {
      --active;
    } else {
      std::push_heap(cursors, cursors + active, later);
    }
  }
}

void AllocationMap::ForEach(void (*visit)(void* context, const AllocationRecord& record),
                            void* context) const KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  for (const AllocationShard& shard : shards_) {
    shard.ForEachSlot([visit, context](uintptr_t address, const AllocationShard::Slot& slot) {
      visit(context, {slot.creatorId, reinterpret_cast<void*>(address), slot.size});
    });
  }
}

bool AllocationMap::IsConsistent() const KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  for (size_t i = 0; i < kShardCount; ++i) {
    if (!shards_[i].IsConsistent(i)) return false;
  }
  return true;
}

// The analysis follows no lock over an array: these take and leave every shard's lock,
// and the functions that require the whole map use every shard under it.
void AllocationMap::Enter() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  const uintptr_t self = KavroCurrentThreadToken();
  if (wholeOwner_.load(std::memory_order_relaxed) == self) {
    ++wholeDepth_;
    return;
  }
  for (AllocationShard& shard : shards_) shard.lock_.Enter();
  wholeOwner_.store(self, std::memory_order_relaxed);
}

void AllocationMap::Leave() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  if (wholeDepth_ > 0) {
    --wholeDepth_;
    return;
  }
  wholeOwner_.store(0, std::memory_order_relaxed);
  for (size_t i = kShardCount; i > 0; --i) shards_[i - 1].lock_.Leave();
}

bool AllocationMap::EnterContended(PlainSpinLock& lock) KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  // Only the thread that holds every shard stores its token, once it holds them, and it
  // clears it before it leaves them: finding its own token, this thread holds the shard.
  if (wholeOwner_.load(std::memory_order_relaxed) == KavroCurrentThreadToken()) return false;
  lock.WaitAndTake();
  return true;
}

}  // namespace Kavro
