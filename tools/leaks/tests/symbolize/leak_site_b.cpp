// A module of the leaking host that the host unloads before the leak report.
#include "kavro/export.h"
#include "kavro/hoardex.h"

extern "C" KAVRO_EXPORT void* LeakFromSiteB(Kavro::IHoardex* allocator) {
  void* block = allocator->Alloc(0xB002, 72);  // leak site B
  // Keeps the call from being a tail call, so that this frame is on the stack.
  asm volatile("" ::: "memory");
  return block;
}
