// The few Windows types that the interface names: from <windows.h> on Windows, which
// this header includes with the host's own settings and nothing more; declared here
// elsewhere, the same way the POSIX platform layer declares them (a file that sees both
// would not compile if they ever differed).
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
typedef void* HANDLE;
// A module handle: the address at which the module is mapped.
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
// A lock that the factory component shares with its log clients; they only pass its
// address back to the platform's critical-section calls.
typedef struct CRITICAL_SECTION CRITICAL_SECTION;
#endif
