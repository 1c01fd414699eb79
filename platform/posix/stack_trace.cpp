// Stack walks through the unwinder, which reads the unwind tables and so follows frames
// built without frame pointers as well.
#include <unwind.h>

#include "windows_services.h"

namespace {

struct Walk {
  DWORD skip;
  DWORD count;
  PVOID* frames;
  DWORD stored;
};

_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  const uintptr_t address = _Unwind_GetIP(context);
  if (address == 0) return _URC_END_OF_STACK;
  if (walk.skip > 0) {
    --walk.skip;
    return _URC_NO_REASON;
  }
  if (walk.stored == walk.count) return _URC_END_OF_STACK;
  walk.frames[walk.stored++] = reinterpret_cast<PVOID>(address);
  return _URC_NO_REASON;
}

}  // namespace

extern "C" WORD WINAPI RtlCaptureStackBackTrace(DWORD skip, DWORD count, PVOID* frames,
                                                PDWORD hash) {
  // The unwinder's first frame is this function's own: skipping it makes the first
  // stored address the caller's return address, as on Windows.
  Walk walk{skip + 1, count, frames, 0};
  if (count > 0 && frames != nullptr) _Unwind_Backtrace(OnFrame, &walk);
  if (hash != nullptr) {
    DWORD sum = 0;
    for (DWORD i = 0; i < walk.stored; ++i)
      sum += static_cast<DWORD>(reinterpret_cast<uintptr_t>(frames[i]));
    *hash = sum;
  }
  return static_cast<WORD>(walk.stored);
}
