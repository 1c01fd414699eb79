// How file names compare on Windows, under the framework's name.
#pragma once

#include <windows.h>

// TRUE: file names that differ only in the case of their letters name one file.
inline BOOL KavroFileNamesIgnoreCase(void) { return TRUE; }
