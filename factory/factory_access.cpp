#include "factory_access.h"

#include "context/debug_message.h"
#include "context/module_context.h"
#include "critical_section.h"
#include "factory_locator.h"
#include "kavro/exports.h"

namespace Kavro {
namespace {

constexpr char kFactoryModuleName[] = "Quorvel.dll";

// Serialises the fill, so that racing first needs load and create once; a failed fill
// leaves the cache null and the next need repeats it. Recursive, in case the factory
// module calls back into this module while it is being loaded. Taken after the module
// lock (UnregisterComponent fills with the module lock held), never before it.
CriticalSection fillLock KAVRO_ACQUIRED_AFTER(moduleContext);

CreateComponentFn FindCreateExport(HMODULE module) {
  return reinterpret_cast<CreateComponentFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateComponent")));
}

// What the exported CreateComponent of `module` gives for (componentId, 0), or null.
IKavroComponentFactory* CreateFactoryComponent(HMODULE module, uint32_t componentId) {
  const CreateComponentFn create = FindCreateExport(module);
  if (create == nullptr) {
    OutputDebugMessage("[Kavro_Error] Can't find CreateComponent().\n");
    return nullptr;
  }
  IComponent* const component = create(componentId, 0);
  if (component == nullptr) {
    OutputDebugMessage("[Kavro_Error] CreateComponent(ComponentId=%u) return null.\n", componentId);
  }
  return static_cast<IKavroComponentFactory*>(component);
}

}  // namespace

// The cache is tested before the fill lock, so that every need after the first costs
// one atomic load, and again under it, so that a thread that waited for another's fill
// takes that one's result instead of loading and creating a second time.
IKavroComponentFactory* LoadFactoryComponentUnlessCached() {
  IKavroComponentFactory* cached = moduleContext.CachedFactoryComponent();
  if (cached != nullptr) return cached;
  ScopedLock lock(fillLock);
  cached = moduleContext.CachedFactoryComponent();
  if (cached != nullptr) return cached;
  const HMODULE module = LoadFactoryModule(moduleContext.RegistryPathForFactoryAccess());
  if (module == nullptr) {
    OutputDebugMessage("[Kavro_Error] Load Quorvel.dll Fail.\n");
    return nullptr;
  }
  cached = CreateFactoryComponent(module, GetFactoryComponentID());
  if (cached == nullptr) {
    OutputDebugMessage("[Kavro_Error] Create ComponentFactory in Quorvel.dll Fail\n");
    return nullptr;
  }
  moduleContext.KeepFactoryComponent(cached);
  return cached;
}

IKavroComponentFactory* FindLoadedFactoryComponent() {
  const HMODULE module = GetModuleHandleA(kFactoryModuleName);
  if (module == nullptr) return nullptr;
  const CreateComponentFn create = FindCreateExport(module);
  if (create == nullptr) {
    OutputDebugStringA("Can't find CreateComponent() in Quorvel.dll or Quorvel.dll is missed\n");
    return nullptr;
  }
  IComponent* const component = create(GetFactoryComponentID(), 0);
  if (component == nullptr) {
    OutputDebugStringA("Invoke CreateComponent() in Quorvel.dll return null.\n");
  }
  return static_cast<IKavroComponentFactory*>(component);
}

}  // namespace Kavro
