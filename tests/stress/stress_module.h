// The exports of StressTest.dll, a component module for the stress tests: a class whose
// instances end on any release, so that KavroDllFreeMap frees the auto-free ones, and a
// class with a log helper (module id 12) that logs what it is given. Tests reach the
// exports through GetProcAddress on the loaded module.
#pragma once

#include <stdint.h>

#include "kavro/component.h"
#include "kavro/export.h"
#include "platform.h"

namespace kavro_test {

// The component IDs of the two classes.
constexpr uint32_t kStressComponentId = 7;
constexpr uint32_t kStressLoggerId = 8;
constexpr int32_t kStressLoggerModuleId = 12;

}  // namespace kavro_test

extern "C" {
// How many components of the first class its creator made, its FinalRelease saw and its
// destructor ended, since the module was loaded.
KAVRO_EXPORT void StressComponentCounts(int64_t* created, int64_t* finallyReleased,
                                        int64_t* destroyed);
// The logger logs `text` at level "Error", as "%s".
KAVRO_EXPORT void StressLog(Kavro::IComponent* logger, const char* text);
}
