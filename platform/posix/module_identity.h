// The module an address belongs to, on POSIX.
#pragma once

#include "../module_identity.h"
#include "windows_services.h"

#ifdef __cplusplus
extern "C" {
#endif

// Fills `out` for the loaded image that holds `address`: its handle, the extent of its
// loaded segments, the address its handle stands for in the file (0 for a shared object
// or a position-independent executable), its path in Windows form and its GNU
// build-id. FALSE when no image holds the address.
BOOL KavroDescribeModuleAt(const void* address, KavroModuleIdentity* out);

#ifdef __cplusplus
}
#endif
