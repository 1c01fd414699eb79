// The calling thread's token on Windows.
#pragma once

#include <stdint.h>
#include <windows.h>

// A value that names the calling thread among the live threads of the process, never
// 0, and cheap enough to read at every lock entry.
inline uintptr_t KavroCurrentThreadToken() { return GetCurrentThreadId(); }
