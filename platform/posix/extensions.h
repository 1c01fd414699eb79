// What POSIX needs beyond the Windows services: where debugger output and breakpoints
// go in place of an attached debugger, and the module a DLL entry belongs to.
#pragma once

#include "windows_services.h"

#ifdef __cplusplus
extern "C" {
#endif

// Receives each OutputDebugStringA text whole, on the calling thread.
typedef void (*KavroDebugOutputListener)(void* context, const char* text);

// Registers a listener; a listener may be registered once per context. Returns 1, or 0
// when the pair is already registered or the table of listeners is full.
int KavroAddDebugOutputListener(KavroDebugOutputListener listener, void* context);
void KavroRemoveDebugOutputListener(KavroDebugOutputListener listener, void* context);

// Receives DebugBreak calls in place of SIGTRAP; null restores SIGTRAP.
typedef void (*KavroBreakpointListener)(void* context);
void KavroSetBreakpointListener(KavroBreakpointListener listener, void* context);

// Tests only: what IsDebuggerPresent answers from now on (FALSE at the start).
void KavroSetDebuggerPresent(BOOL present);

// The handle of the loaded module whose image holds `address`, or null.
HMODULE KavroModuleOfAddress(const void* address);

#ifdef __cplusplus
}
#endif
