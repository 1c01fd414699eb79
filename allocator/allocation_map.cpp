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

}  // namespace

AllocationShard::~AllocationShard() { ::operator delete(slots_); }

void AllocationShard::Place(Slot slot) {
  const size_t mask = Capacity() - 1;
  size_t index = Home(slot.key);
  while (slots_[index].key != 0) index = (index + 1) & mask;
  slots_[index] = slot;
}

bool AllocationShard::GrowAndPlace(Slot slot) {
  if (!Resize(capacityBits_ + 1)) return false;
  Place(slot);
  ++count_;
  return true;
}

void AllocationShard::ShrinkIfSparse() { Resize(capacityBits_ - 1); }

bool AllocationShard::Resize(uint32_t bits) {
  const size_t capacity = size_t{1} << bits;
  auto* fresh = static_cast<Slot*>(::operator new(capacity * sizeof(Slot), std::nothrow));
  if (fresh == nullptr) return false;
  std::fill(fresh, fresh + capacity, Slot{});
  Slot* const old = slots_;
  const size_t oldCapacity = Capacity();
  slots_ = fresh;
  capacityBits_ = bits;
  prefetchSlots_.store(fresh, std::memory_order_relaxed);
  prefetchBits_.store(bits, std::memory_order_relaxed);
  for (size_t i = 0; i < oldCapacity; ++i) {
    if (old[i].key != 0) Place(old[i]);
  }
  ::operator delete(old);
  return true;
}

const AllocationShard::Slot* AllocationShard::SortInPlace() {
  if (!reportOrder_) {
    const size_t capacity = Capacity();
    size_t filled = 0;
    for (size_t i = 0; i < capacity; ++i) {
      if (slots_[i].key != 0)
        slots_[filled++] = {UnmixKey(slots_[i].key), slots_[i].creatorId, slots_[i].size};
    }
    std::fill(slots_ + filled, slots_ + capacity, Slot{});
    std::sort(slots_, slots_ + filled, [](const Slot& a, const Slot& b) { return a.key < b.key; });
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
  const size_t capacity = Capacity();
  for (size_t i = 0; i < capacity; ++i) {
    const Slot& slot = slots_[i];
    if (slot.key == 0) continue;
    const uintptr_t address = reportOrder_ ? slot.key : UnmixKey(slot.key);
    *out++ = {slot.creatorId, reinterpret_cast<void*>(address), slot.size};
  }
  return out;
}

bool AllocationShard::IsConsistent(size_t shardIndex) const {
  const size_t capacity = Capacity();
  if (count_ > capacity || (capacity != 0 && !FitsInTable(count_, capacity))) return false;
  size_t seen = 0;
  for (size_t i = 0; i < capacity; ++i) {
    const uintptr_t key = slots_[i].key;
    if (key == 0) continue;
    ++seen;
    const uintptr_t address = reportOrder_ ? key : UnmixKey(key);
    if (ShardIndex(address) != shardIndex) return false;
    if (reportOrder_) {
      // Sorted at the front, each address once.
      if (i >= count_ || (i > 0 && slots_[i - 1].key >= key)) return false;
    } else if (Find(reinterpret_cast<const void*>(address)) != i) {
      return false;  // misplaced, or a second record for an address found earlier
    }
  }
  return seen == count_;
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
    const size_t capacity = shard.Capacity();
    for (size_t i = 0; i < capacity; ++i) {
      const AllocationShard::Slot& slot = shard.slots_[i];
      if (slot.key == 0) continue;
      const uintptr_t address = shard.reportOrder_ ? slot.key : UnmixKey(slot.key);
      visit(context, {slot.creatorId, reinterpret_cast<void*>(address), slot.size});
    }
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
  for (AllocationShard& shard : shards_) shard.lock_.Enter();
}

void AllocationMap::Leave() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  for (size_t i = kShardCount; i > 0; --i) shards_[i - 1].lock_.Leave();
}

}  // namespace Kavro
