#include "unregister_component.h"

#include "component_registry.h"
#include "context/debug_message.h"
#include "context/module_context.h"
#include "factory/factory_access.h"
#include "factory/factory_handle.h"

namespace Kavro {

void UnregisterComponent(IComponent* component, int32_t notify) {
  ScopedLock lock(moduleContext);
  if (!EraseComponent(component)) {
    OutputDebugMessage("Kavro[Error]: To remove a component not exist\n");
    OutputDebugMessage("Kavro[Error]: IComponent* = 0x%s\n",
                       FormatAddress(component, HexCase::kUpper).digits);
  }
  if (!IsRegistryEmpty() || notify == 0) return;
  // The notice goes out with the module lock held, so that no creation can slip in
  // between the emptying of the registry and the notice.
  TKavroPtr<IKavroComponentFactory, FactoryObjectRelease::kNever> handle(
      LoadFactoryComponentUnlessCached());
  if (handle.factory != nullptr) handle.factory->OnModuleIdle(moduleContext.ModuleInstance());
}

}  // namespace Kavro
