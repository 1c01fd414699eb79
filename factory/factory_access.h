// The two ways to the factory component. Both may be taken at any time; they differ in
// whether they load the factory module:
//
// - LoadFactoryComponentUnlessCached: the cached factory component. While none is
//   cached it locates and loads the factory module (or takes the one the host handed
//   over) and creates the factory component, which it keeps for the module's life.
//   What the factory handles (factory_handle.h) are opened with.
// - FindLoadedFactoryComponent: never loads and keeps nothing; it finds the factory
//   module only when the process has loaded it already. What the log helper binds and
//   rotates through. So a log helper built before the module's first factory handle,
//   with no factory module handed over or loaded by the host, finds none.
#pragma once

#include "kavro/factory.h"

namespace Kavro {

// The cached factory component, created first when none is cached; null when it cannot
// be had (the failure is reported, and the next need tries again). Never released.
IKavroComponentFactory* LoadFactoryComponentUnlessCached();

// A fresh CreateComponent(361, 0) of the loaded Quorvel.dll, or null when the process
// has not loaded it. Nothing is kept and nothing is released.
IKavroComponentFactory* FindLoadedFactoryComponent();

}  // namespace Kavro
