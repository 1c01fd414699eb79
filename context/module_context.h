// The module context: the state that the whole module shares, and the module lock that
// serialises the module shell. One per loaded module, as every module of the framework
// links its own copy of this code; every layer reaches it the same way, as
// `moduleContext`, and takes the module lock through it:
//
//   ScopedLock lock(moduleContext);
//   ...class table, live-component registry, moduleContext.RegistryPath()...
//
// Each value states its contract once, below, and clang's lock analysis checks what
// the module lock guards. What is read without the module lock is an atomic word, or
// is marked where it is read (KAVRO_TS_UNCHECKED_READ).
#pragma once

#include <stdint.h>

#include <atomic>

#include "critical_section.h"
#include "kavro/factory.h"
#include "platform.h"
#include "thread_annotations.h"

namespace Kavro {

constexpr int kPathSize = 260;  // a path buffer: at most 259 characters and the NUL

// The factory component's ID, 361. A constant of the framework.
constexpr uint32_t GetFactoryComponentID() { return 361; }

class KAVRO_CAPABILITY("module lock") ModuleContext {
 public:
  // Constant-initialised: every value holds its start before any static initialiser
  // runs, so a class may register (and take the module lock) from any of them.
  constexpr ModuleContext() = default;
  ModuleContext(const ModuleContext&) = delete;
  ModuleContext& operator=(const ModuleContext&) = delete;

  // The module lock: recursive. Guards the component class table, the live-component
  // registry and the registry path. Entering it the first time initialises it
  // (InitModuleLockAndSetDllSafe); that first use is a class registration during
  // static initialisation, which the platform runs on one thread before the host can
  // call in.
  void Enter() KAVRO_ACQUIRE();
  void Leave() KAVRO_RELEASE();

  // Initialises the module lock, when it is not, and turns the dll-safe flag on: a
  // loaded module starts out safe. Not synchronised: see Enter.
  void InitModuleLockAndSetDllSafe();
  bool IsModuleLockInitialised() const { return lockInitialised_; }
  // Deletes the module lock at process detach; a later use initialises it again.
  void DeleteModuleLock();

  // The module's own instance handle: stored by DllMain at process attach, before the
  // host can call in, and constant from then on.
  HINSTANCE ModuleInstance() const { return moduleInstance_.load(std::memory_order_relaxed); }
  void SetModuleInstance(HINSTANCE instance) {
    moduleInstance_.store(instance, std::memory_order_relaxed);
  }

  // The factory module the host handed over (SetFactoryHandle), or null: then it is
  // located and loaded. Written and read without the module lock, as one word.
  HMODULE HandedOverFactoryModule() const { return factoryModule_.load(std::memory_order_relaxed); }
  void SetFactoryModule(HMODULE module) { factoryModule_.store(module, std::memory_order_relaxed); }

  // The dll-safe flag as the host last set it (KavroSetDllSafe), 1 from the first use
  // of the module lock on. While it is 0, Release of every component does nothing.
  // Written and read without the module lock, as one word.
  bool IsDllSafe() const { return DllSafeFlag() != 0; }
  int32_t DllSafeFlag() const { return dllSafeFlag_.load(std::memory_order_relaxed); }
  void SetDllSafeFlag(int32_t value) { dllSafeFlag_.store(value, std::memory_order_relaxed); }

  // The registry path (SetDLLRegistry): empty until the host sets one. Guarded by the
  // module lock: written under it, and read under it (a copy is never a mix of two
  // paths), except by the factory access below.
  //
  // Stores `path` whole, or the empty path when it is null or 260 characters or more.
  void SetRegistryPath(const char* path);
  // REQUIRES: the module lock, for as long as the text is read.
  const char* RegistryPath() const KAVRO_REQUIRES(this) { return registryPath_; }
  // The registry path as the factory access reads it, without the module lock: the
  // allocator's creator opens its factory handle outside the module lock and must not
  // wait for it, as a factory component may create components from inside
  // OnModuleIdle, which holds it. Hosts therefore set the path before they create
  // components, never while components are being created on other threads.
  const char* RegistryPathForFactoryAccess() const {
    return KAVRO_TS_UNCHECKED_READ(registryPath_);
  }

  // The cached factory component: null until the factory access first obtains it,
  // then kept for the module's life, never cleared and never released. Written once,
  // by the factory access under its fill lock; read without a lock.
  IKavroComponentFactory* CachedFactoryComponent() const {
    return cachedFactory_.load(std::memory_order_acquire);
  }
  void KeepFactoryComponent(IKavroComponentFactory* factory) {
    cachedFactory_.store(factory, std::memory_order_release);
  }

 private:
  // Set and tested only during static initialisation, at process attach and at
  // process detach, which the platform serialises for the module.
  bool lockInitialised_ = false;
  CRITICAL_SECTION lockSection_ = {};
  std::atomic<HINSTANCE> moduleInstance_{nullptr};
  std::atomic<HMODULE> factoryModule_{nullptr};
  std::atomic<int32_t> dllSafeFlag_{0};
  std::atomic<IKavroComponentFactory*> cachedFactory_{nullptr};
  char registryPath_[kPathSize] KAVRO_GUARDED_BY(this) = {};

  static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "the flag keeps its width");
  static_assert(std::atomic<int32_t>::is_always_lock_free, "the flag is read without blocking");
};

// The module's context.
extern ModuleContext moduleContext;

}  // namespace Kavro
