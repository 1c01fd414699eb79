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

// Receives each file of a redirection chain in turn: the file the registry path names,
// each one a redirection leads to, the configuration file in use last.
typedef void (*ConfigChainVisitor)(void* context, const char* file);

// ResolveConfigFile, calling visit(context, file) for each file of the chain.
void ResolveConfigChain(const char* registryPath, char* out, int32_t outSize,
                        ConfigChainVisitor visit, void* context);

// The file that [Redirect] Path of configFile leads to: a relative redirection is
// final, an absolute one is read in its turn. A chain ends at a file whose redirection
// names a file the chain has read, by whatever spelling (IsSameFile).
void FollowRedirect(const char* configFile, char* out, int32_t outSize);

// The value of key in section of the profile file, cut to outSize - 1 characters, or
// with a null key the list of the section's keys (GetPrivateProfileStringA); defaultValue
// when the file holds none, and when file is not an absolute path to a file
// (IsAbsoluteFilePath), which is then not read: an empty path, one that the placing
// beside the executable could not hold, or one taken from the current directory names no
// configuration. Returns the number of characters stored, as GetPrivateProfileStringA.
int32_t ReadProfileString(const char* file, const char* section, const char* key,
                          const char* defaultValue, char* out, int32_t outSize);

}  // namespace Kavro
