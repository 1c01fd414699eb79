#include "module_context.h"

#include <atomic>
#include <cstring>

#include "kavro/exports.h"

namespace Kavro {

ModuleLock moduleLock;

namespace {

// Constant-initialised, so every value holds its start before any static initialiser.
std::atomic<HINSTANCE> moduleInstance{nullptr};
std::atomic<HMODULE> factoryModuleHandle{nullptr};
std::atomic<int32_t> dllSafeFlag{0};
int32_t lockInitialised = 0;
CRITICAL_SECTION moduleLockSection;
char registryPath[kPathSize] KAVRO_GUARDED_BY(moduleLock);

constexpr uint32_t kFactoryComponentId = 361;

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "flag keeps its width");
static_assert(std::atomic<int32_t>::is_always_lock_free, "flag reads never block");

}  // namespace

HINSTANCE ModuleInstance() { return moduleInstance.load(std::memory_order_relaxed); }

void SetModuleInstance(HINSTANCE instance) {
  moduleInstance.store(instance, std::memory_order_relaxed);
}

HMODULE FactoryModuleHandle() { return factoryModuleHandle.load(std::memory_order_relaxed); }

int32_t DllSafeFlag() { return dllSafeFlag.load(std::memory_order_relaxed); }

const char* RegistryPath() { return registryPath; }

uint32_t GetFactoryComponentID() { return kFactoryComponentId; }

void InitModuleLock() {
  if (lockInitialised != 0) return;
  InitializeCriticalSection(&moduleLockSection);
  lockInitialised = 1;
  dllSafeFlag.store(1, std::memory_order_relaxed);
}

void EnterModuleLock() {
  if (lockInitialised == 0) InitModuleLock();
  EnterCriticalSection(&moduleLockSection);
}

void LeaveModuleLock() { LeaveCriticalSection(&moduleLockSection); }

int32_t IsModuleLockInitialised() { return lockInitialised; }

void DeleteModuleLock() {
  DeleteCriticalSection(&moduleLockSection);
  lockInitialised = 0;
}

}  // namespace Kavro

extern "C" int32_t KAVRO_CDECL SetDLLRegistry(const char* path) noexcept {
  Kavro::ScopedLock lock(Kavro::moduleLock);
  const size_t length = path != nullptr ? std::strlen(path) : Kavro::kPathSize;
  if (length < static_cast<size_t>(Kavro::kPathSize)) {
    std::memcpy(Kavro::registryPath, path, length + 1);
  } else {
    Kavro::registryPath[0] = '\0';  // null or too long: the previous path is not kept
  }
  return 0;
}

extern "C" HMODULE KAVRO_CDECL SetFactoryHandle(HMODULE module) noexcept {
  Kavro::factoryModuleHandle.store(module, std::memory_order_relaxed);
  return module;
}

extern "C" int32_t KAVRO_CDECL KavroSetDllSafe(int32_t value) noexcept {
  Kavro::dllSafeFlag.store(value, std::memory_order_relaxed);
  return value;
}
