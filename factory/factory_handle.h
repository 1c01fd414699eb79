// Factory handles: a local object holding the object that the factory component hands
// out for this module, and settling who releases it. The caller obtains the factory
// component first, so that whatever loading that takes shows where the handle is made:
//
//   TKavroPtr<IKavroComponentFactory, FactoryObjectRelease::kByHandle> handle(
//       LoadFactoryComponentUnlessCached());
//   if (handle.factory != nullptr) handle.factory->RegisterInstance(3, instance);
#pragma once

#include "context/module_context.h"
#include "kavro/factory.h"

namespace Kavro {

// Who releases the object a factory handle holds: the handle's kind, 0 or 1.
enum class FactoryObjectRelease : int {
  // Kind 0: the handle sets the object's auto-free flag and never releases it.
  kNever = 0,
  // Kind 1: the handle clears the flag and, when it goes, releases the object unless the
  // factory component says it holds it.
  kByHandle = 1,
};

template <typename Interface, FactoryObjectRelease ObjectRelease>
class TKavroPtr {
 public:
  // Asks `factoryComponent`, what LoadFactoryComponentUnlessCached gave (the cached
  // factory component, or null), for this module's object: QueryComponent with the
  // registry path. With null the handle holds nothing and calls nothing.
  explicit TKavroPtr(IKavroComponentFactory* factoryComponent) {
    if (factoryComponent == nullptr) return;
    factory = factoryComponent->QueryComponent(GetFactoryComponentID(),
                                               moduleContext.RegistryPathForFactoryAccess());
    if (factory != nullptr)
      factory->SetAutoFree(ObjectRelease == FactoryObjectRelease::kNever ? 1 : 0);
  }

  virtual ~TKavroPtr() {
    if (ObjectRelease == FactoryObjectRelease::kNever || factory == nullptr) return;
    // The cache is filled before QueryComponent and never cleared, so it is set here.
    if (moduleContext.CachedFactoryComponent()->IsHeldInstance(factory) == 0) {
      factory->Release(0);
      factory = nullptr;
    }
  }

  TKavroPtr(const TKavroPtr&) = delete;
  TKavroPtr& operator=(const TKavroPtr&) = delete;

  Interface* factory = nullptr;
};

}  // namespace Kavro
