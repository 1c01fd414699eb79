// Module-wide values and the module lock. One set per loaded module: every module of
// the framework links its own copy of this code.
#pragma once

#include <stdint.h>

#include "critical_section.h"
#include "platform.h"
#include "thread_annotations.h"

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

// The module lock as an object that the lock analysis knows and ScopedLock holds:
//   ScopedLock lock(moduleLock);
// It keeps no state of its own, so it is usable before any static initialiser runs.
class KAVRO_CAPABILITY("module lock") ModuleLock {
 public:
  void Enter() KAVRO_ACQUIRE() { EnterModuleLock(); }
  void Leave() KAVRO_RELEASE() { LeaveModuleLock(); }
};
extern ModuleLock moduleLock;

}  // namespace Kavro
