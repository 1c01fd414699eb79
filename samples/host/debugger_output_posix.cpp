/*
 * Registers Forward as a listener with the handler itself as context; the destructor must pass the
 * same pair to take it off again.
 */
#include "debugger_output.h"
#include "platform.h"
#include "posix/extensions.h"

namespace {

void Forward(void* context, const char* text) {
  reinterpret_cast<DebuggerOutputHandler>(context)(text);
}

}  // namespace

DebuggerOutputTap::DebuggerOutputTap(DebuggerOutputHandler handler)
    : registration_(reinterpret_cast<void*>(handler)) {
  KavroAddDebugOutputListener(Forward, registration_);
}

DebuggerOutputTap::~DebuggerOutputTap() { KavroRemoveDebugOutputListener(Forward, registration_); }
