// A module of the leaking host: one block leaked from a function of its own.
#include "kavro/export.h"
#include "kavro/hoardex.h"

extern "C" KAVRO_EXPORT void* LeakFromSiteA(Kavro::IHoardex* allocator) {
  void* block = allocator->Alloc(0xA001, 40);  // leak site A
  // Keeps the call from being a tail call, so that this frame is on the stack.
  asm volatile("" ::: "memory");
  return block;
}
