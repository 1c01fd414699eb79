#include "allocation_map.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <utility>

namespace Kavro {
namespace {

constexpr unsigned kWordBits = sizeof(uintptr_t) * 8;

// The word's range divided by the golden ratio, made odd: multiplying by it spreads
// neighbouring addresses over the whole range, whose top bits then pick a slot
// (Fibonacci hashing). Being odd, it has an inverse, which undoes the mix.
constexpr uintptr_t kFibonacci =
    static_cast<uintptr_t>(kWordBits == 64 ? 0x9E3779B97F4A7C15ull : 0x9E3779B9ull);

// The inverse of an odd number modulo the word's range, by Newton's iteration: each
// step doubles the correct low bits, and the number itself is its own inverse to 3.
constexpr uintptr_t InverseOf(uintptr_t odd) {
  uintptr_t inverse = odd;
  for (int step = 0; step < 5; ++step) inverse *= 2 - odd * inverse;
  return inverse;
}
constexpr uintptr_t kUnmix = InverseOf(kFibonacci);
static_assert(kFibonacci * kUnmix == 1, "the mix must be undone exactly");

uintptr_t MixAddress(const void* block) { return reinterpret_cast<uintptr_t>(block) * kFibonacci; }
uintptr_t UnmixKey(uintptr_t key) { return key * kUnmix; }

// Blocks of one 1 MiB region share a shard.
constexpr unsigned kRegionBits = 20;
constexpr unsigned kShardBits = 7;
static_assert(AllocationMap::kShardCount == size_t{1} << kShardBits, "one shard per index");

// The smallest table has two slots, so that one record costs no more than 32 bytes.
constexpr uint32_t kSmallestBits = 1;

size_t ShardIndex(uintptr_t address) {
  return static_cast<size_t>(((address >> kRegionBits) * kFibonacci) >> (kWordBits - kShardBits));
}

// At most 7/8 of a table is used: Robin Hood probing keeps lookups short that full.
bool FitsInTable(size_t count, size_t capacity) { return count * 8 <= capacity * 7; }

// Below 1/4 use a table halves, which leaves it up to half full: far enough from the
// growth point that a live set swinging around one size does not resize every time.
bool IsSparse(size_t count, size_t capacity) { return count * 4 < capacity; }

}  // namespace

AllocationShard::~AllocationShard() { ::operator delete(slots_); }

const void* AllocationShard::ProbeStart(const void* block) const {
  const Slot* slots = prefetchSlots_.load(std::memory_order_relaxed);
  if (slots == nullptr) return nullptr;
  const uint32_t bits = prefetchBits_.load(std::memory_order_relaxed);
  // Computed as a number: with an out-of-date size the slot may lie past the table.
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(slots) +
                                       (MixAddress(block) >> (kWordBits - bits)) * sizeof(Slot));
}

size_t AllocationShard::Distance(size_t index) const {
  return (index - Home(slots_[index].key)) & (Capacity() - 1);
}

size_t AllocationShard::Find(const void* block) const {
  const size_t capacity = Capacity();
  const uintptr_t key = MixAddress(block);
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
  const Slot slot{MixAddress(record.block), record.creatorId, record.size};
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
  prefetchSlots_.store(fresh, std::memory_order_relaxed);
  prefetchBits_.store(bits, std::memory_order_relaxed);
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

AllocationShard& AllocationMap::ShardOf(const void* block) {
  return shards_[ShardIndex(reinterpret_cast<uintptr_t>(block))];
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
