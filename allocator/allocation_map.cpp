#include "allocation_map.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

namespace Kavro {
namespace {

// 2^64 divided by the golden ratio: multiplying by it spreads neighbouring addresses
// over the whole range, whose top bits then pick a slot (Fibonacci hashing).
constexpr uint64_t kFibonacci = 0x9E3779B97F4A7C15ull;

// Blocks of one 1 MiB region share a shard.
constexpr unsigned kRegionBits = 20;
constexpr unsigned kShardBits = 5;
static_assert(AllocationMap::kShardCount == size_t{1} << kShardBits, "one shard per index");

// The smallest table has two slots, so that one record costs no more than 32 bytes.
constexpr uint32_t kSmallestBits = 1;

size_t ShardIndex(uintptr_t key) {
  return static_cast<size_t>((static_cast<uint64_t>(key >> kRegionBits) * kFibonacci) >>
                             (64 - kShardBits));
}

// At most 7/8 of a table is used: Robin Hood probing keeps lookups short that full.
bool FitsInTable(size_t count, size_t capacity) { return count * 8 <= capacity * 7; }

// Below 1/4 use a table halves, which leaves it up to half full: far enough from the
// growth point that a live set swinging around one size does not resize every time.
bool IsSparse(size_t count, size_t capacity) { return count * 4 < capacity; }

}  // namespace

AllocationShard::~AllocationShard() { ::operator delete(slots_); }

size_t AllocationShard::Home(uintptr_t key) const {
  return static_cast<size_t>((static_cast<uint64_t>(key) * kFibonacci) >> (64 - capacityBits_));
}

size_t AllocationShard::Distance(size_t index) const {
  return (index - Home(slots_[index].key)) & (Capacity() - 1);
}

size_t AllocationShard::Find(uintptr_t key) const {
  const size_t capacity = Capacity();
  if (key == 0 || capacity == 0) return capacity;
  size_t index = Home(key);
  // A resident nearer its home than the probe is to key's home shows that key is
  // absent: Robin Hood placement would have put key before it.
  for (size_t distance = 0;; ++distance, index = (index + 1) & (capacity - 1)) {
    const uintptr_t resident = slots_[index].key;
    if (resident == key) return index;
    if (resident == 0 || Distance(index) < distance) return capacity;
  }
}

void AllocationShard::Place(Slot slot, size_t index, size_t distance) {
  const size_t mask = Capacity() - 1;
  for (;; ++distance, index = (index + 1) & mask) {
    Slot& here = slots_[index];
    if (here.key == 0) {
      here = slot;
      return;
    }
    const size_t resident = Distance(index);
    if (resident < distance) {
      std::swap(here, slot);
      distance = resident;
    }
  }
}

bool AllocationShard::Record(const AllocationRecord& record) {
  assert(!reportOrder_ && record.block != nullptr);
  const Slot slot{reinterpret_cast<uintptr_t>(record.block), record.creatorId, record.size};
  const size_t capacity = Capacity();
  if (capacity != 0) {
    size_t index = Home(slot.key);
    for (size_t distance = 0;; ++distance, index = (index + 1) & (capacity - 1)) {
      Slot& here = slots_[index];
      if (here.key == slot.key) {
        here = slot;
        return true;
      }
      if (here.key == 0 || Distance(index) < distance) {
        if (!FitsInTable(count_ + 1, capacity)) break;
        Place(slot, index, distance);
        ++count_;
        return true;
      }
    }
  }
  if (!Resize(capacityBits_ + 1)) return false;
  Place(slot, Home(slot.key), 0);
  ++count_;
  return true;
}

void AllocationShard::EraseAt(size_t hole) {
  assert(!reportOrder_);
  const size_t capacity = Capacity();
  // Backward shift: the records after the hole that are not at home move back one.
  for (size_t next = (hole + 1) & (capacity - 1); slots_[next].key != 0 && Distance(next) > 0;
       next = (next + 1) & (capacity - 1)) {
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = Slot{};
  --count_;
  // Without memory for the smaller table the larger one simply stays.
  if (capacityBits_ > kSmallestBits && IsSparse(count_, capacity)) Resize(capacityBits_ - 1);
}

bool AllocationShard::Resize(uint32_t bits) {
  const size_t capacity = size_t{1} << bits;
  auto* fresh = static_cast<Slot*>(::operator new(capacity * sizeof(Slot), std::nothrow));
  if (fresh == nullptr) return false;
  std::fill(fresh, fresh + capacity, Slot{});
  Slot* const old = slots_;
  const size_t oldCapacity = Capacity();
  slots_ = fresh;
  capacityBits_ = bits;
  for (size_t i = 0; i < oldCapacity; ++i) {
    if (old[i].key != 0) Place(old[i], Home(old[i].key), 0);
  }
  ::operator delete(old);
  return true;
}

const AllocationShard::Slot* AllocationShard::SortInPlace() {
  if (!reportOrder_) {
    const size_t capacity = Capacity();
    size_t filled = 0;
    for (size_t i = 0; i < capacity; ++i) {
      if (slots_[i].key != 0) slots_[filled++] = slots_[i];
    }
    std::fill(slots_ + filled, slots_ + capacity, Slot{});
    std::sort(slots_, slots_ + filled, [](const Slot& a, const Slot& b) { return a.key < b.key; });
    reportOrder_ = true;
  }
  return slots_;
}

bool AllocationShard::IsConsistent(size_t shardIndex) const {
  const size_t capacity = Capacity();
  if (count_ > capacity || (capacity != 0 && !FitsInTable(count_, capacity))) return false;
  size_t seen = 0;
  for (size_t i = 0; i < capacity; ++i) {
    const uintptr_t key = slots_[i].key;
    if (key == 0) continue;
    ++seen;
    if (ShardIndex(key) != shardIndex) return false;
    if (reportOrder_) {
      // Sorted at the front, each address once.
      if (i >= count_ || (i > 0 && slots_[i - 1].key >= key)) return false;
    } else if (Find(key) != i) {
      return false;  // misplaced, or a second record for an address found earlier
    }
  }
  return seen == count_;
}

AllocationMap::AllocationMap() {
  for (AllocationShard& shard : shards_) InitializeCriticalSection(&shard.lock_);
}

void AllocationMap::DeleteLocks() {
  for (AllocationShard& shard : shards_) DeleteCriticalSection(&shard.lock_);
}

AllocationShard& AllocationMap::ShardOf(const void* block) {
  return shards_[ShardIndex(reinterpret_cast<uintptr_t>(block))];
}

size_t AllocationMap::Count() const {
  size_t count = 0;
  for (const AllocationShard& shard : shards_) count += shard.count_;
  return count;
}

void AllocationMap::ReportAscending(void (*visit)(void* context, const AllocationRecord& record),
                                    void* context) {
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

bool AllocationMap::IsConsistent() const {
  for (size_t i = 0; i < kShardCount; ++i) {
    if (!shards_[i].IsConsistent(i)) return false;
  }
  return true;
}

WholeMapGuard::WholeMapGuard(AllocationMap& map) : map_(map) {
  for (AllocationShard& shard : map_.shards_) EnterCriticalSection(shard.lock());
}

WholeMapGuard::~WholeMapGuard() {
  for (size_t i = AllocationMap::kShardCount; i > 0; --i) {
    LeaveCriticalSection(map_.shards_[i - 1].lock());
  }
}

}  // namespace Kavro
