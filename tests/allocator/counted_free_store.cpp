#include "counted_free_store.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kavro_test {

std::atomic<bool> refuseTables{false};
std::atomic<long> allocations{0};
std::atomic<long> liveBytes{0};

namespace {

// Each block carries the size it was asked for in a header of its own, which keeps the
// block as aligned as malloc's.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Take(std::size_t size) {
  allocations.fetch_add(1);
  auto* start = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (start == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(start) = size;
  liveBytes.fetch_add(static_cast<long>(size));
  return start + kHeader;
}

void Give(void* block) {
  if (block == nullptr) return;
  unsigned char* start = static_cast<unsigned char*>(block) - kHeader;
  liveBytes.fetch_sub(static_cast<long>(*reinterpret_cast<std::size_t*>(start)));
  std::free(start);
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
void operator delete(void* block) noexcept { kavro_test::Give(block); }
void operator delete(void* block, std::size_t) noexcept { kavro_test::Give(block); }
