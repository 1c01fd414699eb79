// Finding and loading the factory module: through the handle the host handed over, or
// through the configuration file named by the registry path.
#pragma once

#include <stdint.h>

#include "platform.h"

namespace Kavro {

// The factory module's handle, or null when none could be loaded. Without a handle
// from the host, every call reads the configuration afresh and loads again.
HMODULE LoadFactoryModule(const char* registryPath);

// The factory module path from [361] DLL of configFile; a relative name is placed by
// ResolveRelativeModulePath. Without a DLL the path ends in a directory.
void ResolveFactoryModulePath(const char* configFile, char* out, int32_t outSize);

// A relative factory module name placed beside configFile when [361]
// NotUseDefaultDllPath begins with 1, else in [DefaultValue] DllPath (itself taken
// from configFile's directory when relative); empty when DllPath leaves no room for
// the name.
void ResolveRelativeModulePath(const char* configFile, const char* name, char* out,
                               int32_t outSize);

// The profile value read into 1024 bytes, then without its blanks in out; empty when
// the trimmed value does not fit.
void ReadTrimmedProfileString(const char* file, const char* section, const char* key,
                              const char* defaultValue, char* out, int32_t outSize);

}  // namespace Kavro
