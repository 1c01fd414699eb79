// Part C of the faulty host, the codec (creator 0xC003): a one-byte overrun of a block,
// and a block freed twice.
#include "kavro/export.h"
#include "kavro/hoardex.h"

namespace codec {
namespace {

constexpr uint32_t kCodec = 0xC003;

}  // namespace

__attribute__((noinline)) void EncodeBlock(Kavro::IHoardex* allocator, uint32_t size) {
  auto* out = static_cast<unsigned char*>(allocator->Alloc(kCodec, size));  // encoded block
  if (out == nullptr) return;
  for (uint32_t i = 0; i <= size; ++i) out[i] = static_cast<unsigned char>(i);  // one byte past
  allocator->Free(out);  // the free that finds the overrun
  // Keeps the calls from being tail calls, so that these frames are on the stack.
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void ReleaseFrame(Kavro::IHoardex* allocator, void* frame) {
  allocator->Free(frame);  // the frame's first free
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void DecodeFrame(Kavro::IHoardex* allocator) {
  void* frame = allocator->Alloc(kCodec, 48);  // decoded frame
  if (frame == nullptr) return;
  ReleaseFrame(allocator, frame);  // the frame's first free call
  allocator->Free(frame);          // freed a second time
  asm volatile("" ::: "memory");
}

}  // namespace codec

extern "C" KAVRO_EXPORT int RunCodec(Kavro::IHoardex* allocator) {
  codec::EncodeBlock(allocator, 24);
  codec::DecodeFrame(allocator);
  asm volatile("" ::: "memory");
  return 0;
}
