#include <stdlib.h>
#include <winternl.h>

#include "platform.h"
#include "support/environment.h"

namespace kavro_test {

void SetEnvironment(const std::string& name, const std::string& value) {
  _putenv((name + "=" + value).c_str());
}

// "NAME=" removes the variable.
void UnsetEnvironment(const std::string& name) { _putenv((name + "=").c_str()); }

namespace {

// The process's own "being debugged" flag, which IsDebuggerPresent reads. GCC takes the
// read of the thread block at fs:0 for an access out of an array's bounds.
void SetBeingDebugged(BYTE value) {
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
  NtCurrentTeb()->ProcessEnvironmentBlock->BeingDebugged = value;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

}  // namespace

SimulatedDebugger::SimulatedDebugger() { SetBeingDebugged(1); }
SimulatedDebugger::~SimulatedDebugger() { SetBeingDebugged(0); }

}  // namespace kavro_test
