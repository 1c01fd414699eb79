// The share mode of a file handle, kept as Windows keeps it, so that two processes (or
// two handles of one) cannot write one file at once unless both allow it.
#pragma once

#include "windows_services.h"

namespace kavro_posix {

// Gives the freshly opened `descriptor` what a handle opened with `access` and
// `shareMode` holds on Windows, for as long as its open file lives (its last duplicate
// closes, in whatever process). False, with the last error set and nothing held, when
// another open file of the same file denies what `access` asks or holds what `shareMode`
// denies: ERROR_SHARING_VIOLATION. An open with neither read nor write access neither
// checks nor holds anything, as on Windows.
bool ClaimShareMode(int descriptor, DWORD access, DWORD shareMode);

}  // namespace kavro_posix
