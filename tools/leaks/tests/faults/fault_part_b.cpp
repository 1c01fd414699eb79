// Part B of the faulty host, the cache (creator 0xB002): a container that drops its old
// arrays when it grows, from a helper inlined into the growth.
#include <cstring>

#include "kavro/export.h"
#include "kavro/hoardex.h"

namespace cache {
namespace {

constexpr uint32_t kCache = 0xB002;

struct Table {
  Kavro::IHoardex* allocator;
  int* buckets;
  uint32_t capacity;
  uint32_t size;
};

inline __attribute__((always_inline)) int* NewBuckets(Table& table, uint32_t capacity) {
  return static_cast<int*>(table.allocator->Alloc(kCache, capacity * sizeof(int)));  // new array
}

__attribute__((noinline)) bool Grow(Table& table) {
  const uint32_t capacity = table.capacity == 0 ? 4 : table.capacity * 2;
  int* const buckets = NewBuckets(table, capacity);  // growth takes a new array
  if (buckets == nullptr) return false;
  if (table.size != 0) std::memcpy(buckets, table.buckets, table.size * sizeof(int));
  table.buckets = buckets;  // the old array is dropped, not given back
  table.capacity = capacity;
  asm volatile("" ::: "memory");
  return true;
}

}  // namespace

__attribute__((noinline)) bool CacheInsert(Table& table, int value) {
  if (table.size == table.capacity && !Grow(table)) return false;  // insert grows
  table.buckets[table.size++] = value;
  asm volatile("" ::: "memory");
  return true;
}

}  // namespace cache

extern "C" KAVRO_EXPORT int RunCache(Kavro::IHoardex* allocator) {
  cache::Table table{allocator, nullptr, 0, 0};
  for (int i = 0; i < 20; ++i) {
    if (!cache::CacheInsert(table, i)) return 1;
  }
  // The last array is given back; the three before it were dropped.
  allocator->Free(table.buckets);
  return 0;
}
