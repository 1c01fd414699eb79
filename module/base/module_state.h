// Module-wide values and the module lock. One set per loaded module: every module of
// the framework links its own copy of this code.
#pragma once

#include <stdint.h>

#include "platform.h"

namespace Kavro {

constexpr int kPathSize = 260;  // a path buffer: at most 259 characters and the NUL

// The module's own instance handle, stored by DllMain at process attach.
HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// The factory module handed over by the host, or null: then it is located and loaded.
HMODULE FactoryModuleHandle();

// While 0, Release of every component does nothing.
int32_t DllSafeFlag();

// The path set by SetDLLRegistry; empty by default. Read without the module lock:
// hosts set it before they create components.
const char* RegistryPath();

// The factory component's ID, 361.
uint32_t GetFactoryComponentID();

// The module lock: recursive; guards the component class table, the live-component
// registry and the writing of the registry path. Its first use initialises it, which
// happens during static initialisation, before a second thread can reach it.
void InitModuleLock();
void EnterModuleLock();
void LeaveModuleLock();
int32_t IsModuleLockInitialised();

// Deletes the module lock at process detach; the next use initialises it again.
void DeleteModuleLock();

class ModuleLockGuard {
 public:
  ModuleLockGuard() { EnterModuleLock(); }
  ~ModuleLockGuard() { LeaveModuleLock(); }
  ModuleLockGuard(const ModuleLockGuard&) = delete;
  ModuleLockGuard& operator=(const ModuleLockGuard&) = delete;
};

}  // namespace Kavro
