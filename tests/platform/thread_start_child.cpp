// Starts a thread and returns from main at once, as a short test program does when
// googletest has just given a thread of the test a watcher thread. A TLS callback of its
// own, which the loader calls before the test support's (its section sorts first), sets
// the event named on the command line once the thread has started.
//
// Usage: platform_thread_start_child <event name>
// Exit code 0 once the thread is started; 2 for wrong arguments, 3 when a step failed.
#include "platform.h"

namespace {

HANDLE startedEvent = nullptr;  // set before the thread is started

void NTAPI OnThreadEvent(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
  if (reason == DLL_THREAD_ATTACH && startedEvent != nullptr) SetEvent(startedEvent);
}

DWORD WINAPI Idle(LPVOID /*unused*/) {
  Sleep(INFINITE);
  return 0;
}

}  // namespace

#if defined(_MSC_VER)
#pragma comment(linker, "/INCLUDE:_threadStartChildCallback")
#pragma section(".CRT$XLE", long, read)
extern "C" __declspec(allocate(".CRT$XLE")) const PIMAGE_TLS_CALLBACK threadStartChildCallback =
    OnThreadEvent;
#else
extern "C" __attribute__((section(".CRT$XLE"), used))
const PIMAGE_TLS_CALLBACK threadStartChildCallback = OnThreadEvent;
#endif

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  startedEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (startedEvent == nullptr) return 3;
  const HANDLE thread = CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr);
  if (thread == nullptr) return 3;
  CloseHandle(thread);
  return 0;
}
