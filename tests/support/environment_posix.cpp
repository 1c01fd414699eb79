/*
 * Sets and removes variables in the C library's environment, and holds the platform layer's
 * debugger flag on for a SimulatedDebugger's life.
 */
#include <stdlib.h>

#include "platform.h"
#include "posix/extensions.h"
#include "support/environment.h"

namespace kavro_test {

void SetEnvironment(const std::string& name, const std::string& value) {
  // The 1 replaces a value that is already set.
  setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

SimulatedDebugger::SimulatedDebugger() { KavroSetDebuggerPresent(TRUE); }
SimulatedDebugger::~SimulatedDebugger() { KavroSetDebuggerPresent(FALSE); }

}  // namespace kavro_test
