// A module of the leaking host that the host unloads before the leak report. Its block
// is taken by a helper inlined into a C++ function of a namespace, so that the stack
// holds an inlined frame and a mangled name.
#include "kavro/export.h"
#include "kavro/hoardex.h"

namespace leak_sites {
namespace {

inline __attribute__((always_inline)) void* TakeBlock(Kavro::IHoardex* allocator) {
  return allocator->Alloc(0xB002, 72);  // inlined leak site B
}

}  // namespace

__attribute__((noinline)) void* LeakThrough(Kavro::IHoardex* allocator) {
  void* block = TakeBlock(allocator);  // leak site B calls the inlined helper
  // Keeps the calls from being tail calls, so that these frames are on the stack.
  asm volatile("" ::: "memory");
  return block;
}

}  // namespace leak_sites

extern "C" KAVRO_EXPORT void* LeakFromSiteB(Kavro::IHoardex* allocator) {
  void* block = leak_sites::LeakThrough(allocator);  // leak site B
  asm volatile("" ::: "memory");
  return block;
}
