// Part A of the faulty host, the parser (creator 0xA001): a leak in a loop inside an
// inlined helper, and a leak on an error path only.
#include "kavro/export.h"
#include "kavro/hoardex.h"

namespace parser {
namespace {

constexpr uint32_t kParser = 0xA001;

inline __attribute__((always_inline)) void* CopyToken(Kavro::IHoardex* allocator, uint32_t size) {
  return allocator->Alloc(kParser, size);  // token copied, never given back
}

}  // namespace

__attribute__((noinline)) int ParseConfig(Kavro::IHoardex* allocator, int tokens) {
  int copied = 0;
  for (int i = 0; i < tokens; ++i) {
    if (CopyToken(allocator, 8 + static_cast<uint32_t>(i)) != nullptr) ++copied;  // loop copies
  }
  asm volatile("" ::: "memory");
  return copied;
}

__attribute__((noinline)) int LoadRecord(Kavro::IHoardex* allocator, int value) {
  void* record = allocator->Alloc(kParser, 32);  // record buffer
  if (record == nullptr) return -1;
  if (value < 0) return -1;  // the error path leaves the buffer
  allocator->Free(record);
  return 0;
}

}  // namespace parser

extern "C" KAVRO_EXPORT int RunParser(Kavro::IHoardex* allocator) {
  const int copied = parser::ParseConfig(allocator, 5);
  const int good = parser::LoadRecord(allocator, 1);
  const int bad = parser::LoadRecord(allocator, -1);
  asm volatile("" ::: "memory");
  return copied == 5 && good == 0 && bad == -1 ? 0 : 1;
}
