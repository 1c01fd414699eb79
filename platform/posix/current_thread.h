// The calling thread's token for POSIX systems, read without asking the kernel or
// calling into the C library.
#pragma once

#include <stdint.h>

// A value that names the calling thread among the live threads of the process, never
// 0, and cheap enough to read at every lock entry (GetCurrentThreadId asks the kernel).
// The thread pointer: the address of the control block that the thread library keeps
// for each live thread (what pthread_self returns on glibc), read from its register
// without the call into the C library.
inline uintptr_t KavroCurrentThreadToken() {
  return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
}
