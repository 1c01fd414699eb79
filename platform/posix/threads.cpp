#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "windows_services.h"

extern "C" DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

extern "C" DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

extern "C" BOOL WINAPI SwitchToThread(void) {
  sched_yield();
  return TRUE;
}
