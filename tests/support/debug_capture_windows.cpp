/*
 * Records this process's debug output and breakpoints with a vectored exception handler, which has
 * no context argument and so finds the one active DebugCapture through an atomic pointer.
 */
#include <atomic>

#include "platform.h"
#include "support/debug_capture.h"
#include "support/debug_capture_state.h"

namespace kavro_test {
namespace {

constexpr DWORD kDebugPrintException = 0x40010006;  // DBG_PRINTEXCEPTION_C
std::atomic<DebugCapture*> activeCapture{nullptr};

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
  DebugCapture* capture = activeCapture.load();
  if (capture == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode == kDebugPrintException && record->NumberParameters >= 2) {
    // For this exception, parameter 0 is the text's length and parameter 1 its address.
    capture->RecordText(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (record->ExceptionCode == EXCEPTION_BREAKPOINT) {
    capture->RecordBreak();
    // Eip still points at the one-byte int3, so resuming there would raise the breakpoint again.
    exception->ContextRecord->Eip += 1;  // step over the int3
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugCapture::DebugCapture() : state_(new State) {
  activeCapture.store(this);
  handler_ = AddVectoredExceptionHandler(1, OnException);
}

DebugCapture::~DebugCapture() {
  // The handler goes first, then the pointer it reads, then the state it records into.
  RemoveVectoredExceptionHandler(handler_);
  activeCapture.store(nullptr);
  delete state_;
}

}  // namespace kavro_test
