// The exports of FactoryProbe.dll, a component module whose only purpose is to reach
// its own copy of the factory access from a test, through the real loader. Tests take
// them with GetProcAddress, never by linking the module.
#pragma once

#include <stdint.h>

#include "kavro/export.h"
#include "kavro/factory.h"
#include "platform.h"

extern "C" {
// Opens a factory handle of kind 0 or 1 and drops it; returns what it held.
KAVRO_EXPORT Kavro::IKavroComponentFactory* ProbeOpenHandle(int32_t kind);
// The cached factory component, filled first when it is null.
KAVRO_EXPORT Kavro::IKavroComponentFactory* ProbeLoadFactoryComponentUnlessCached();
// The by-name lookup.
KAVRO_EXPORT Kavro::IKavroComponentFactory* ProbeFindLoadedFactoryComponent();
}
