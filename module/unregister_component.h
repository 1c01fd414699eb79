// The module shell's side of a component's release.
#pragma once

#include <stdint.h>

#include "kavro/component.h"

namespace Kavro {

// Drops the record of `component`, an address whose object has already been destroyed
// (it is used only as a key and in a message). When the registry is then empty and
// `notify` is non-zero, tells the factory component that the module is idle.
void UnregisterComponent(IComponent* component, int32_t notify);

}  // namespace Kavro
