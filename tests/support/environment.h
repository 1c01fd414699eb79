// Environment variables for the duration of a test, visible to the modules the test
// loads (through the C library's environment, which they share with the test).
#pragma once

#include <string>

namespace kavro_test {

void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// Sets a variable while it lives and removes it when it goes.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::string& value) : name_(name) {
    SetEnvironment(name, value);
  }
  ~ScopedEnvironment() { UnsetEnvironment(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
};

// Tells the allocator a debugger is attached (on Windows the process's own flag, which
// IsDebuggerPresent reads; on POSIX the platform layer's stand-in) while it lives.
class SimulatedDebugger {
 public:
  SimulatedDebugger();
  ~SimulatedDebugger();
  SimulatedDebugger(const SimulatedDebugger&) = delete;
  SimulatedDebugger& operator=(const SimulatedDebugger&) = delete;
};

}  // namespace kavro_test
