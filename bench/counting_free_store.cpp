/*
 * Backs the replaced forms of operator new with Take and the forms of operator delete with Give,
 * which share one atomic total. Take stores the requested size in front of the block and adds it
 * to the total; Give steps back to that header, subtracts the same size and frees the raw memory.
 * Both work out the header's width from the alignment they are passed, so a block must go back
 * with the alignment it was taken with. A caller learns what some step costs by subtracting two
 * readings of LiveFreeStoreBytes.
 */
#include "counting_free_store.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so allocations made by other static initialisers are counted too. Relaxed
// updates keep the sum exact across threads but order no other memory.
std::atomic<int64_t> liveBytes{0};

// Each block carries its size in front of it, in a header as large as the block's
// alignment, so that the block keeps the alignment operator new promises.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Take(std::size_t size, std::size_t alignment = kHeader) noexcept {
  const std::size_t header = alignment > kHeader ? alignment : kHeader;
  // Room for header and block, rounded up to a multiple of the header, as aligned_alloc asks: 20
  // bytes with a 16-byte header give 51 / 16 * 16 = 48.
  const std::size_t total = (size + header + header - 1) / header * header;
  auto* raw = static_cast<unsigned char*>(std::aligned_alloc(header, total));
  if (raw == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(raw) = size;
  // Only the requested size counts, not header or rounding, so the total compares directly with
  // sizes the caller adds up.
  liveBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return raw + header;
}

void Give(void* block, std::size_t alignment = kHeader) noexcept {
  if (block == nullptr) return;
  const std::size_t header = alignment > kHeader ? alignment : kHeader;
  unsigned char* raw = static_cast<unsigned char*>(block) - header;
  liveBytes.fetch_sub(static_cast<int64_t>(*reinterpret_cast<std::size_t*>(raw)),
                      std::memory_order_relaxed);
  std::free(raw);
}

void* TakeOrThrow(std::size_t size, std::size_t alignment = kHeader) {
  if (void* block = Take(size, alignment)) return block;
  throw std::bad_alloc();
}

}  // namespace

namespace kavro_bench {

int64_t LiveFreeStoreBytes() { return liveBytes.load(std::memory_order_relaxed); }

}  // namespace kavro_bench

void* operator new(std::size_t size) { return TakeOrThrow(size); }
void* operator new[](std::size_t size) { return TakeOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
// The size passed in is ignored, because the header already holds it.
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }

void* operator new(std::size_t size, std::align_val_t alignment) {
  return TakeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return TakeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Take(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Take(size, static_cast<std::size_t>(alignment));
}
// The alignment has to reach Give: with the default one it would look for the size too close to
// the block and free the wrong address.
void operator delete(void* block, std::align_val_t alignment) noexcept {
  Give(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
  Give(block, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept {
  Give(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept {
  Give(block, static_cast<std::size_t>(alignment));
}
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  Give(block, static_cast<std::size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  Give(block, static_cast<std::size_t>(alignment));
}
