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

SimulatedDebugger::SimulatedDebugger() {
  NtCurrentTeb()->ProcessEnvironmentBlock->BeingDebugged = 1;
}

SimulatedDebugger::~SimulatedDebugger() {
  NtCurrentTeb()->ProcessEnvironmentBlock->BeingDebugged = 0;
}

}  // namespace kavro_test
