// The calling thread's token for POSIX systems, read without asking the kernel.
#pragma once

#include <pthread.h>
#include <stdint.h>

// A value that names the calling thread among the live threads of the process, never
// 0, and cheap enough to read at every lock entry (GetCurrentThreadId asks the kernel).
inline uintptr_t KavroCurrentThreadToken() { return static_cast<uintptr_t>(pthread_self()); }
