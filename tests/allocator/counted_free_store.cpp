#include "counted_free_store.h"

#include <cstdlib>
#include <new>

namespace kavro_test {

std::atomic<bool> refuseTables{false};
std::atomic<long> allocations{0};

namespace {

void* Take(std::size_t size) {
  allocations.fetch_add(1);
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace
}  // namespace kavro_test

void* operator new(std::size_t size) {
  if (void* block = kavro_test::Take(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return kavro_test::refuseTables.load() ? nullptr : kavro_test::Take(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
