// Finding and loading the factory module: through the handle the host handed over, or
// through the configuration file named by the registry path.
#pragma once

#include <stdint.h>

#include "platform.h"

namespace Kavro {

// The factory module's handle, or null when none could be loaded. Without a handle
// from the host, every call reads the configuration afresh and loads again.
HMODULE LoadFactoryModule(const char* registryPath);

void ResolveConfigFile(const char* registryPath, char* out, int32_t outSize);
void FollowRedirect(const char* configFile, char* out, int32_t outSize);
void ResolveFactoryModulePath(const char* configFile, char* out, int32_t outSize);
void ResolveRelativeModulePath(const char* configFile, const char* name, char* out,
                               int32_t outSize);
void ReadTrimmedProfileString(const char* file, const char* section, const char* key,
                              const char* defaultValue, char* out, int32_t outSize);

}  // namespace Kavro
