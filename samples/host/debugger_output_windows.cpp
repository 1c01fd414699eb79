/*
 * Receives debug-print exceptions in a vectored handler and passes their text on through one
 * process-wide slot, which holds the handler of one tap at a time.
 */
#include <atomic>

#include "debugger_output.h"
#include "platform.h"

namespace {

constexpr DWORD kDebugPrintException = 0x40010006;  // DBG_PRINTEXCEPTION_C
std::atomic<DebuggerOutputHandler> activeHandler{nullptr};

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  const DebuggerOutputHandler handler = activeHandler.load();
  if (handler == nullptr || record->ExceptionCode != kDebugPrintException ||
      record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // Parameter 0 is the text's length and 1 its address, hence the check for two. Continuing
  // execution ends the search, so later handlers do not see the exception.
  handler(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

DebuggerOutputTap::DebuggerOutputTap(DebuggerOutputHandler handler) {
  activeHandler.store(handler);
  registration_ = AddVectoredExceptionHandler(1, OnException);
}

DebuggerOutputTap::~DebuggerOutputTap() {
  RemoveVectoredExceptionHandler(registration_);
  activeHandler.store(nullptr);
}
