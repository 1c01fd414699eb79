// Stack walks by the frame-pointer chain, as RtlCaptureStackBackTrace walks it on 32-bit
// Windows: each frame holds the caller's frame pointer and, above it, the return
// address. A frame built without a frame pointer ends the walk early, where the next
// link leaves the thread's stack, goes down it or is not aligned; the walk never reads
// outside the stack. The unwinder (_Unwind_Backtrace) follows such frames too, but at
// some fifty times the cost, too much for a capture at every allocation.
#include <pthread.h>

#include <cstdint>

#include "windows_services.h"

namespace {

struct StackBounds {
  uintptr_t low = 0;
  uintptr_t high = 0;
};

// The calling thread's stack, asked of the threads library once per thread. Kept in the
// static TLS block (two words), which a capture at every allocation reads without a call.
__attribute__((tls_model("initial-exec"))) thread_local StackBounds bounds;

const StackBounds& ThreadStack() {
  if (bounds.high == 0) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* low = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
        bounds.low = reinterpret_cast<uintptr_t>(low);
        bounds.high = bounds.low + size;
      }
      pthread_attr_destroy(&attributes);
    }
  }
  return bounds;
}

}  // namespace

extern "C" __attribute__((noinline)) WORD WINAPI RtlCaptureStackBackTrace(DWORD skip, DWORD count,
                                                                          PVOID* frames,
                                                                          PDWORD hash) {
  const StackBounds& stack = ThreadStack();
  auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  DWORD stored = 0;
  DWORD sum = 0;
  // frame[0]: the caller's frame pointer; frame[1]: the return address into the caller.
  while (stored < count && frames != nullptr && frame >= stack.low &&
         frame + 2 * sizeof(uintptr_t) <= stack.high && frame % sizeof(uintptr_t) == 0) {
    const uintptr_t* const links = reinterpret_cast<const uintptr_t*>(frame);
    const uintptr_t returnAddress = links[1];
    if (returnAddress == 0) break;
    if (skip > 0) {
      --skip;
    } else {
      frames[stored++] = reinterpret_cast<PVOID>(returnAddress);
      sum += static_cast<DWORD>(returnAddress);
    }
    if (links[0] <= frame) break;  // a caller's frame lies higher up the stack
    frame = links[0];
  }
  if (hash != nullptr) *hash = sum;
  return static_cast<WORD>(stored);
}
