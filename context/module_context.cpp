#include "module_context.h"

#include <cstring>

namespace Kavro {

// Constant-initialised (clang checks it): the context is whole before any static
// initialiser of the module runs, and none of them can reset it.
#if defined(__clang__)
[[clang::require_constant_initialization]]
#endif
ModuleContext moduleContext;

void ModuleContext::Enter() {
  if (!lockInitialised_) InitModuleLockAndSetDllSafe();
  EnterCriticalSection(&lockSection_);
}

void ModuleContext::Leave() { LeaveCriticalSection(&lockSection_); }

void ModuleContext::InitModuleLockAndSetDllSafe() {
  if (lockInitialised_) return;
  InitializeCriticalSection(&lockSection_);
  lockInitialised_ = true;
  SetDllSafeFlag(1);
}

void ModuleContext::DeleteModuleLock() {
  DeleteCriticalSection(&lockSection_);
  lockInitialised_ = false;
}

void ModuleContext::SetRegistryPath(const char* path) {
  ScopedLock lock(*this);
  const size_t length = path != nullptr ? std::strlen(path) : kPathSize;
  if (length < static_cast<size_t>(kPathSize)) {
    std::memcpy(registryPath_, path, length + 1);
  } else {
    registryPath_[0] = '\0';  // null or too long: the previous path is not kept
  }
}

}  // namespace Kavro
