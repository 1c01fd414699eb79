#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "sleeping_wait.h"
#include "windows_services.h"

extern "C" DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

extern "C" DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

extern "C" BOOL WINAPI SwitchToThread(void) {
  sched_yield();
  return TRUE;
}

// A futex word is a plain 32-bit word; the atomic has its size and layout.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");

extern "C" void KavroSleepWhileEqual(std::atomic<uint32_t>* word, uint32_t value) {
  // A wake that the waker missed (it looked for sleepers just before this one counted
  // itself) costs this bounded sleep, never a lost waiter.
  const timespec millisecond = {0, 1000000};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, value, &millisecond,
          nullptr, 0);
}

extern "C" void KavroWakeOneSleeper(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
