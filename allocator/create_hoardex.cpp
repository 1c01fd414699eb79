#include <atomic>
#include <mutex>
#include <new>

#include "factory/factory_handle.h"
#include "hoardex.h"
#include "module/class_table.h"

namespace Kavro {
namespace {

// The one allocator instance; cleared when that instance is destroyed, so that a later
// request builds a fresh one instead of handing out the destroyed one.
std::atomic<CHoardex*> allocatorInstance{nullptr};

// Serialises the first creation, so that racing first requests yield one instance and
// one registration. It is held across the calls into the factory module that building
// and registering the instance make, and taken nowhere else, so it joins no cycle of
// locks; it is recursive in case the factory component asks for the allocator while
// the allocator registers.
std::recursive_mutex creationMutex;

ComponentClassRegistrar hoardexClass(kHoardexComponentId, CreateHoardex);

}  // namespace

void ForgetAllocatorInstance(CHoardex* instance) {
  allocatorInstance.compare_exchange_strong(instance, nullptr);
}

IComponent* CreateHoardex() {
  try {
    CHoardex* instance = allocatorInstance.load();
    if (instance != nullptr) return instance;
    std::lock_guard<std::recursive_mutex> lock(creationMutex);
    instance = allocatorInstance.load();
    if (instance != nullptr) return instance;
    instance = new CHoardex;
    allocatorInstance.store(instance);
    if (instance->GetComponentID() == GetFactoryComponentID()) return instance;
    TKavroPtr<IKavroComponentFactory, 1> handle;
    if (handle.factory != nullptr) handle.factory->RegisterInstance(kHoardexComponentId, instance);
    return instance;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace Kavro
