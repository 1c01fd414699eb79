/*
 * Replaces the global allocation operators with malloc and free, adding a countdown of forced
 * failures for each form and a two-slot pool for arrays of one chosen size. A pooled new[] spins
 * until it takes slotOut, then returns the slot whose turn it is. The matching delete[] knows a
 * slot by its address, clears the flag and runs the callback. A pooled size of 0 means the pool is
 * off.
 */
#include "replaced_free_store.h"

#include <cstdlib>
#include <new>
#include <thread>

namespace kavro_test {

std::atomic<int> failArrays{0};
std::atomic<int> failSingles{0};

}  // namespace kavro_test

namespace {

using kavro_test::failArrays;
using kavro_test::failSingles;

constexpr size_t kRegion = size_t{1} << 20;
alignas(64) unsigned char poolMemory[kRegion + 64];
unsigned char* const slots[2] = {poolMemory, poolMemory + kRegion};

std::atomic<size_t> pooledSize{0};
std::atomic<bool> slotOut{false};
int nextSlot = 0;  // changed only by the thread that holds slotOut
std::function<void()> onGivenBack;

bool ShouldFail(std::atomic<int>& pending) {
  int count = pending.load();
  // A failed exchange reloads count: with 1 pending and two threads, one takes it and fails, the
  // other sees 0 and is served.
  while (count > 0 && !pending.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0;
}

void* Allocate(std::size_t size, std::atomic<int>& pending) {
  // malloc(0) may return null, which callers would read as a failure.
  return ShouldFail(pending) ? nullptr : std::malloc(size ? size : 1);
}

void* AllocateArray(std::size_t size) {
  if (size != 0 && size == pooledSize.load()) {
    while (slotOut.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
    unsigned char* slot = slots[nextSlot];
    nextSlot = 1 - nextSlot;
    return slot;
  }
  return Allocate(size, failArrays);
}

void FreeArray(void* block) noexcept {
  if (block != slots[0] && block != slots[1]) {
    std::free(block);
    return;
  }
  // Cleared before the callback, which may wait for another thread to get a slot.
  slotOut.store(false, std::memory_order_release);
  if (onGivenBack) onGivenBack();
}

}  // namespace

namespace kavro_test {

void StartPooling(size_t size, std::function<void()> givenBack) {
  // Set before the size, so no block is pooled without its callback in place.
  onGivenBack = std::move(givenBack);
  pooledSize.store(size);
}

void StopPooling() {
  pooledSize.store(0);
  onGivenBack = nullptr;
}

}  // namespace kavro_test

void* operator new(std::size_t size) {
  if (void* block = Allocate(size, failSingles)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = AllocateArray(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, failSingles);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateArray(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { FreeArray(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { FreeArray(block); }
