// Factory handles: a local object holding the object that the factory component hands
// out for this module, and settling who releases it.
//
//   TKavroPtr<IKavroComponentFactory, 1> handle;
//   if (handle.factory != nullptr) handle.factory->RegisterInstance(3, instance);
//
// Kind 0 sets the held object's auto-free flag and never releases it. Kind 1 clears the
// flag and, when the handle goes, releases the object unless the factory component
// says it holds it.
#pragma once

#include "context/module_context.h"
#include "factory_access.h"
#include "kavro/factory.h"

namespace Kavro {

template <typename Interface, int ReleaseByHandle>
class TKavroPtr {
  static_assert(ReleaseByHandle == 0 || ReleaseByHandle == 1, "kind 0 or 1");

 public:
  TKavroPtr() {
    IKavroComponentFactory* const cached = ObtainFactoryComponent();
    if (cached == nullptr) return;
    factory = cached->QueryComponent(GetFactoryComponentID(), RegistryPath());
    if (factory != nullptr) factory->SetAutoFree(ReleaseByHandle == 0 ? 1 : 0);
  }

  virtual ~TKavroPtr() {
    if (ReleaseByHandle == 0 || factory == nullptr) return;
    // The cache is filled before QueryComponent and never cleared, so it is set here.
    if (CachedFactoryComponent()->IsHeldInstance(factory) == 0) {
      factory->Release(0);
      factory = nullptr;
    }
  }

  TKavroPtr(const TKavroPtr&) = delete;
  TKavroPtr& operator=(const TKavroPtr&) = delete;

  Interface* factory = nullptr;
};

}  // namespace Kavro
