// Component creation as the host asks for it through CreateComponent.
#pragma once

#include <stdint.h>

#include "kavro/component.h"

namespace Kavro {

// Calls the creator of class `componentId`, without the module lock, and records what
// it returns in the live-component registry under `creatorId`; null, with the failure
// on the debugger output, when there is no class, no component or no memory to record.
IComponent* CreateAndRecordComponent(uint32_t componentId, uint32_t creatorId) noexcept;

}  // namespace Kavro
