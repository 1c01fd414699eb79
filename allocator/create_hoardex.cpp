#include <atomic>
#include <new>

#include "critical_section.h"
#include "factory/factory_access.h"
#include "factory/factory_handle.h"
#include "hoardex.h"
#include "module/class_table.h"

namespace Kavro {
namespace {

// The one allocator instance, also what GetHoardexDiagnostics returns; cleared when its final
// release begins, so that a later request builds a fresh one instead of handing out one that is
// going away.
std::atomic<CHoardex*> allocatorInstance{nullptr};

// Serialises the first creation, so that racing first requests yield one instance and
// one registration. It is held across the calls into the factory module that building
// and registering the instance make, and taken nowhere else, so it joins no cycle of
// locks; it is recursive in case the factory component asks for the allocator while
// the allocator registers.
CriticalSection creationLock;

// An instance handed out just before its final release began may be destroyed before
// CreateComponent records it; CreateComponent asks this under the module lock, which
// the destruction holds, and the instance is cleared before the destruction begins.
bool IsCurrentAllocator(const IComponent* component) noexcept {
  return static_cast<IComponent*>(allocatorInstance.load()) == component;
}

ComponentClassRegistrar hoardexClass(kHoardexComponentId, CreateHoardex, IsCurrentAllocator);

}  // namespace

void ForgetAllocatorInstance(CHoardex* instance) {
  allocatorInstance.compare_exchange_strong(instance, nullptr);
}

IComponent* CreateHoardex() noexcept {
  try {
    CHoardex* instance = allocatorInstance.load();
    if (instance != nullptr) return instance;
    ScopedLock lock(creationLock);
    instance = allocatorInstance.load();
    if (instance != nullptr) return instance;
    instance = NewComponent<CHoardex>();
    if (instance == nullptr) return nullptr;
    allocatorInstance.store(instance);
    if (instance->GetComponentID() == GetFactoryComponentID()) return instance;
    TKavroPtr<IKavroComponentFactory, FactoryObjectRelease::kByHandle> handle(
        LoadFactoryComponentUnlessCached());
    if (handle.factory != nullptr) handle.factory->RegisterInstance(kHoardexComponentId, instance);
    return instance;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace Kavro

extern "C" Kavro::IHoardexDiagnostics* KAVRO_CDECL GetHoardexDiagnostics() noexcept {
  return Kavro::allocatorInstance.load();
}
