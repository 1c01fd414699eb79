// Compiled into each test program (not into the support library, where nothing would
// pull it in): a TLS callback of the executable notes each thread that has started, and
// an exit handler waits for the rest. See starting_threads.h.
#include "support/starting_threads.h"  // first: <tlhelp32.h> needs <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>

namespace kavro_test {
namespace {

// Longer than any thread takes to start on a loaded machine; a thread that never runs
// its thread attach costs this once, at exit.
constexpr DWORD kExitWaitMilliseconds = 10000;

// The threads that have run their thread attach and not yet their detach; 0 is a free
// slot. A thread that finds no free slot is not noted, and the exit waits for it to end.
std::atomic<DWORD> startedThreads[1024];

void Note(DWORD thread) {
  for (std::atomic<DWORD>& slot : startedThreads) {
    DWORD free = 0;
    if (slot.compare_exchange_strong(free, thread)) return;
  }
}

void Forget(DWORD thread) {
  for (std::atomic<DWORD>& slot : startedThreads) {
    DWORD noted = thread;
    if (slot.compare_exchange_strong(noted, 0)) return;
  }
}

bool HasStarted(DWORD thread) {
  for (const std::atomic<DWORD>& slot : startedThreads) {
    if (slot.load() == thread) return true;
  }
  return false;
}

bool HasEnded(DWORD thread) {
  const HANDLE handle = OpenThread(SYNCHRONIZE, FALSE, thread);
  if (handle == nullptr) return true;
  const bool ended = WaitForSingleObject(handle, 0) != WAIT_TIMEOUT;
  CloseHandle(handle);
  return ended;
}

// Whether a thread of this process other than the caller is still starting.
bool AnyThreadStarting() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  bool starting = false;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more && !starting;
       more = Thread32Next(snapshot, &entry)) {
    const DWORD thread = entry.th32ThreadID;
    starting = entry.th32OwnerProcessID == process && thread != self && !HasStarted(thread) &&
               !HasEnded(thread);
  }
  CloseHandle(snapshot);
  return starting;
}

void NTAPI OnThreadEvent(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) Note(GetCurrentThreadId());
  if (reason == DLL_THREAD_DETACH) Forget(GetCurrentThreadId());
}

void WaitAtExit() { WaitForStartingThreads(kExitWaitMilliseconds); }

// Registered before main, so that it runs when main returns or exit is called, before
// ExitProcess ends the other threads.
struct ExitWait {
  ExitWait() { std::atexit(WaitAtExit); }
} exitWait;

}  // namespace

bool WaitForStartingThreads(DWORD timeoutMilliseconds) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
  while (AnyThreadStarting()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(1);
  }
  return true;
}

}  // namespace kavro_test

// The loader calls the executable's TLS callbacks for each thread that starts and ends.
#if defined(_MSC_VER)
#pragma comment(linker, "/INCLUDE:_tls_used")
#pragma comment(linker, "/INCLUDE:_kavroStartingThreadsCallback")
#pragma section(".CRT$XLK", long, read)
extern "C" __declspec(allocate(".CRT$XLK")) const PIMAGE_TLS_CALLBACK kavroStartingThreadsCallback =
    kavro_test::OnThreadEvent;
#else
extern "C" __attribute__((section(".CRT$XLK"), used))
const PIMAGE_TLS_CALLBACK kavroStartingThreadsCallback = kavro_test::OnThreadEvent;
#endif
