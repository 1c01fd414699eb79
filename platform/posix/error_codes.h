// The calling thread's last-error code, and errno values as Windows error codes.
#pragma once

#include "windows_services.h"

namespace kavro_posix {

DWORD WindowsErrorFromErrno(int error);

// Sets the last error from errno, as a failing service does before it returns.
void SetLastErrorFromErrno();

}  // namespace kavro_posix
