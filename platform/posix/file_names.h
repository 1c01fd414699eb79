// How file names compare on POSIX systems, under the framework's name.
#pragma once

#include "windows_services.h"

// FALSE: file names that differ only in case name different files.
inline BOOL KavroFileNamesIgnoreCase(void) { return FALSE; }
