#include "allocation_map.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <vector>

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

// A table's tags: a group's bytes for each 15 slots; 8 for a table of up to 7 slots,
// whose loads of a group read on into its slots, and 16 for one of 8 to 15.
size_t TagBytes(size_t capacity) {
  if (capacity < 8) return 8;
  return capacity > kWidth - 1 ? capacity / (kWidth - 1) * kWidth : kWidth;
}

// The tags come first in the table's block; the slots that follow them stay aligned.
static_assert(8 % alignof(uintptr_t) == 0, "the slots follow the tags aligned");

}  // namespace

namespace {
constexpr int8_t kE = tag_group::kEmpty;
}  // namespace

// A group of empty slots whose count (the first byte) is 0.
alignas(kWidth) const int8_t kNoTableTags[kWidth] = {0,  kE, kE, kE, kE, kE, kE, kE,
                                                     kE, kE, kE, kE, kE, kE, kE, kE};

size_t AllocationShard::TableBytes(size_t capacity) {
  return TagBytes(capacity) + capacity * sizeof(Slot);
}

AllocationShard::~AllocationShard() {
  if (capacity_ != 0) ::operator delete(reinterpret_cast<int8_t*>(slots_) - TagBytes(capacity_));
}

namespace {

constexpr size_t kLanes = kWidth - 1;

// How many records a table may hold: all of a table of one group, whose probes end
// with the group, else 7/8, so that few records live past their home group.
uint32_t MostRecords(uint32_t capacity) { return capacity <= kLanes ? capacity : capacity / 8 * 7; }

// The table for `count` records: 1, 2, 4 or 8 slots while they fit, else whole groups
// about 3/5 full, yet never costing more than the most bytes a record allowed and
// always with room for the count.
uint32_t CapacityFor(size_t count, size_t groupBytes, size_t mostBytesPerRecord) {
  if (count <= 8) {
    uint32_t capacity = 1;
    while (capacity < count) capacity *= 2;
    return capacity;
  }
  size_t groups = (count + 8) / 9;
  groups = std::min(groups, count * mostBytesPerRecord / groupBytes);
  while (MostRecords(static_cast<uint32_t>(groups * kLanes)) < count) ++groups;
  return static_cast<uint32_t>(groups * kLanes);
}

}  // namespace

bool AllocationShard::Rebuild(uint32_t capacity) {
  const size_t tagBytes = TagBytes(capacity);
  auto* block = static_cast<int8_t*>(::operator new(TableBytes(capacity), std::nothrow));
  if (block == nullptr) return false;
  int8_t* const oldTags = tags_;
  Slot* const oldSlots = slots_;
  const uint32_t oldGroups = groups_;
  const uint32_t oldCapacity = capacity_;
  const uint32_t oldLanes = lanes_;
  const uint32_t groups = capacity > kLanes ? capacity / static_cast<uint32_t>(kLanes) : 1;
  std::fill(block, block + tagBytes, tag_group::kEmpty);
  for (size_t group = 0; group < groups; ++group) block[group * kWidth + kOverflowByte] = 0;
  // A table smaller than a group marks the lanes past its end, and defines the bytes of
  // its slots that a load of its group reads.
  if (capacity < kLanes) {
    std::fill(block + capacity + 1, block + tagBytes, tag_group::kBeyond);
    std::fill(block + tagBytes, block + TableBytes(capacity), 0);
  }
  tags_ = block;
  slots_ = reinterpret_cast<Slot*>(block + tagBytes);
  capacity_ = capacity;
  groups_ = groups;
  lanes_ = capacity >= kLanes ? kGroupLanes : static_cast<uint16_t>(((1u << capacity) - 1) << 1);
  growthLeft_ = MostRecords(capacity) - count_;
  // A table of a group or more shrinks once it costs more than the most bytes a record
  // allowed; a smaller one once it is less than a quarter full, so that a shard whose
  // few records come and go does not rebuild its table each time.
  shrinkBelow_ = capacity < kLanes
                     ? capacity / 4
                     : static_cast<uint32_t>((TableBytes(capacity) + kMostBytesPerRecord - 1) /
                                             kMostBytesPerRecord);
  prefetchTags_.store(tags_, std::memory_order_relaxed);
  prefetchGroups_.store(groups_, std::memory_order_relaxed);
  for (size_t group = 0; group < (oldCapacity != 0 ? oldGroups : 0); ++group) {
    for (uint32_t lane = 1; lane <= kLanes; ++lane) {
      if ((oldLanes >> lane & 1) == 0 || oldTags[group * kWidth + lane] < 0) continue;
      Place(oldSlots[SlotIndex({group, lane, 0})]);
    }
  }
  if (oldCapacity != 0) ::operator delete(oldTags);
  return true;
}

void AllocationShard::Place(const Slot& slot) {
  for (size_t group = allocation_keys::HomeGroup(slot.key, groups_);; group = NextGroup(group)) {
    const uint32_t empty = tag_group::Group(tags_ + group * kWidth).MatchEmpty() & lanes_;
    if (empty != 0) {
      const Position at{group, tag_group::LowestBit(empty), 0};
      tags_[TagIndex(at)] = allocation_keys::TagOf(slot.key);
      slots_[SlotIndex(at)] = slot;
      return;
    }
    uint8_t& overflow = OverflowOf(group);
    if (overflow != kOverflowSaturated) ++overflow;
  }
}

bool AllocationShard::RecordBeyondHome(const Slot& slot) {
  // The home group was searched; a record further on replaces.
  const Position at = Find(slot.key);
  if (at.group != kAbsent) {
    slots_[SlotIndex(at)] = slot;
    return true;
  }
  if (growthLeft_ == 0) return RebuildAndRecord(slot);
  Place(slot);
  --growthLeft_;
  ++count_;
  return true;
}

void AllocationShard::ForgetOverflow(uintptr_t key, size_t group) {
  for (size_t passed = allocation_keys::HomeGroup(key, groups_); passed != group;
       passed = NextGroup(passed)) {
    uint8_t& overflow = OverflowOf(passed);
    if (overflow != kOverflowSaturated) --overflow;
  }
}

bool AllocationShard::RebuildAndRecord(const Slot& slot) {
  if (reportOrder_) return false;
  if (!Rebuild(CapacityFor(count_ + size_t{1}, TableBytes(kLanes), kMostBytesPerRecord))) {
    return false;
  }
  Place(slot);
  --growthLeft_;
  ++count_;
  return true;
}

void AllocationShard::ShrinkIfSparse() {
  Rebuild(CapacityFor(count_, TableBytes(kLanes), kMostBytesPerRecord));
}

template <typename Visit>
void AllocationShard::ForEachSlot(Visit visit) const {
  if (reportOrder_) {
    for (size_t i = 0; i < count_; ++i) visit(slots_[i].key, slots_[i]);
    return;
  }
  for (size_t group = 0; capacity_ != 0 && group < groups_; ++group) {
    for (uint32_t lane = 1; lane <= kLanes; ++lane) {
      if ((lanes_ >> lane & 1) == 0 || tags_[group * kWidth + lane] < 0) continue;
      const Slot& slot = slots_[SlotIndex({group, lane, 0})];
      visit(UnmixKey(slot.key), slot);
    }
  }
}

const AllocationShard::Slot* AllocationShard::SortInPlace() {
  if (!reportOrder_) {
    // Each record moves to a slot at or before its own, so none is overwritten unread.
    size_t filled = 0;
    Slot* const slots = slots_;
    ForEachSlot([slots, &filled](uintptr_t address, const Slot& slot) {
      slots[filled++] = {address, slot.creatorId, slot.size};
    });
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
  if (count_ + growthLeft_ != MostRecords(capacity_)) return false;
  // Each group's count is that of the records whose probe passed it, unless saturated.
  std::vector<size_t> passing(groups_, 0);
  size_t full = 0;
  const size_t tagBytes = TagBytes(capacity_);
  for (size_t group = 0; group < groups_; ++group) {
    for (uint32_t lane = 1; lane <= kLanes; ++lane) {
      const size_t tagIndex = group * kWidth + lane;
      if (SlotIndex({group, lane, 0}) >= capacity_) {
        if (tagIndex < tagBytes && tags_[tagIndex] != tag_group::kBeyond) return false;
        if ((lanes_ >> lane & 1) != 0) return false;
        continue;
      }
      if ((lanes_ >> lane & 1) == 0) return false;
      const int8_t tag = tags_[tagIndex];
      if (tag == tag_group::kEmpty) continue;
      if (tag < 0) return false;
      ++full;
      const uintptr_t key = slots_[SlotIndex({group, lane, 0})].key;
      if (tag != allocation_keys::TagOf(key)) return false;
      if (ShardIndex(UnmixKey(key)) != shardIndex) return false;
      // Misplaced, past a group that ends its probe, or a second record of an address.
      const Position at = Find(key);
      if (at.group != group || at.lane != lane) return false;
      for (size_t passed = allocation_keys::HomeGroup(key, groups_); passed != group;
           passed = passed + 1 == groups_ ? 0 : passed + 1) {
        ++passing[passed];
      }
    }
  }
  for (size_t group = 0; group < groups_; ++group) {
    const auto overflow = static_cast<uint8_t>(tags_[group * kWidth + kOverflowByte]);
    if (overflow != kOverflowSaturated && overflow != passing[group]) return false;
  }
  return full == count_;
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
