// The log helper's test module, LogTestModule.dll: helpers of two component classes of
// the module, built and driven through these exports as the classes themselves would.
// Tests reach them through GetProcAddress on the loaded module.
#pragma once

#include <stdint.h>

#include "kavro/export.h"
#include "platform.h"

extern "C" {

// A component of the test module with its log helper.
struct LogProbe;

// Builds a component of the first class (module id 3) or of the second (module id 12);
// its helper binds while it is built. Null when there is no memory.
KAVRO_EXPORT LogProbe* ProbeCreateFirst();
KAVRO_EXPORT LogProbe* ProbeCreateSecond();
KAVRO_EXPORT void ProbeDestroy(LogProbe* probe);

// The component calls LogError(format), or LogError(format, text).
KAVRO_EXPORT void ProbeLogFormat(LogProbe* probe, const char* format);
KAVRO_EXPORT void ProbeLogString(LogProbe* probe, const char* format, const char* text);

KAVRO_EXPORT void ProbeBindLog(LogProbe* probe, int32_t moduleId);
KAVRO_EXPORT void ProbeLockLog(LogProbe* probe);
KAVRO_EXPORT void ProbeUnlockLog(LogProbe* probe);

// The helper's address, the one the factory component receives at binding.
KAVRO_EXPORT const void* ProbeHelperAddress(LogProbe* probe);

// The repair of a cut combined format, applied to `format` in place.
KAVRO_EXPORT void ProbeDropIncompleteConversion(char* format);

// The module-wide log values.
KAVRO_EXPORT int32_t ProbeProcessIdCache();
KAVRO_EXPORT int32_t ProbeLineCounter();
KAVRO_EXPORT uint32_t ProbeBytesWritten();
}
