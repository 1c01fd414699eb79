/*
 * Replaces global new and delete with malloc and free, and makes new throw while a count set by
 * the test is above zero.
 */
#include "failing_free_store.h"

#include <cstdlib>
#include <new>

namespace kavro_test {
std::atomic<int> failNextAllocations{0};
}

void* operator new(std::size_t size) {
  std::atomic<int>& fail = kavro_test::failNextAllocations;
  int pending = fail.load();
  // A failed exchange reloads pending, so two threads cannot use up the same failure.
  while (pending > 0 && !fail.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending > 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
