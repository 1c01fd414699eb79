// The two ways to the factory component: the cached one, filled on first need by
// locating and loading the factory module; and the by-name lookup, which uses the
// factory module only when the process has loaded it already.
#pragma once

#include <stdint.h>

#include "kavro/factory.h"
#include "platform.h"

namespace Kavro {

// The cached factory component, filled first when it is null; null when it cannot be
// had (the failure is reported and the next need tries again). Never released.
IKavroComponentFactory* ObtainFactoryComponent();

// The cached factory component as it stands, without filling it.
IKavroComponentFactory* CachedFactoryComponent();

// What the exported CreateComponent of `module` gives for (componentId, 0), or null.
IKavroComponentFactory* CreateFactoryComponent(HMODULE module, uint32_t componentId);

// A fresh CreateComponent(361, 0) of the loaded Quorvel.dll, or null when it is not
// loaded. Nothing is kept and nothing is released.
IKavroComponentFactory* FindLoadedFactoryComponent();

}  // namespace Kavro
