#include <atomic>
#include <new>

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
    // No lock is held from here on. Building the instance binds its log helper through
    // the factory component, and registering it may load the factory module: a thread
    // waiting here for another's creation could be the factory's own, holding a lock
    // that creation needs. So racing first requests may each build an instance; the
    // first one published is the instance, bound, registered once and handed to all,
    // and the others, never handed out, are ended without a trace: only the published
    // one reports the settings it left out.
    CHoardex* const fresh = NewComponent<CHoardex>();
    if (fresh == nullptr) return allocatorInstance.load();
    if (!allocatorInstance.compare_exchange_strong(instance, fresh)) {
      fresh->Discard();
      return instance;
    }
    instance = fresh;
    instance->ReportSettingProblems();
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
