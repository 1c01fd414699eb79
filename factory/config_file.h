// Choosing the configuration file: the default name, the placing of a relative registry
// path, and the redirection to another file. It needs nothing of the module but the
// path routines, so a factory module may use the same rules.
#pragma once

#include <stdint.h>

namespace Kavro {

// The configuration file in use for the registry path: Kavro.ini beside the host
// executable when the path is empty, a relative path placed beside the executable
// (never in the current directory), each after its redirections.
void ResolveConfigFile(const char* registryPath, char* out, int32_t outSize);

// The file that [Redirect] Path of configFile leads to: a relative redirection is
// final, an absolute one is read in its turn.
void FollowRedirect(const char* configFile, char* out, int32_t outSize);

}  // namespace Kavro
