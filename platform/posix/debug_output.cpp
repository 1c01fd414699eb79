// Debugger output and breakpoints, delivered to the listeners of extensions.h.
#include <atomic>
#include <csignal>
#include <mutex>

#include "extensions.h"
#include "windows_services.h"

namespace {

struct Listener {
  KavroDebugOutputListener function;
  void* context;
};

constexpr int kMaxListeners = 16;

// Guarded by `listenersMutex`. Listeners run under it, so a listener that returns
// has seen its last text once KavroRemoveDebugOutputListener returns. It is recursive
// because a listener may send text itself (directly, or through code it calls), as a
// debugger's exception handler may on Windows: the nested text reaches every listener.
std::recursive_mutex listenersMutex;
Listener listeners[kMaxListeners];
int listenerCount = 0;

std::mutex breakpointMutex;
KavroBreakpointListener breakpointListener = nullptr;
void* breakpointContext = nullptr;

}  // namespace

extern "C" int KavroAddDebugOutputListener(KavroDebugOutputListener listener, void* context) {
  std::lock_guard<std::recursive_mutex> lock(listenersMutex);
  if (listener == nullptr || listenerCount == kMaxListeners) return 0;
  for (int i = 0; i < listenerCount; ++i) {
    if (listeners[i].function == listener && listeners[i].context == context) return 0;
  }
  listeners[listenerCount++] = {listener, context};
  return 1;
}

extern "C" void KavroRemoveDebugOutputListener(KavroDebugOutputListener listener, void* context) {
  std::lock_guard<std::recursive_mutex> lock(listenersMutex);
  for (int i = 0; i < listenerCount; ++i) {
    if (listeners[i].function == listener && listeners[i].context == context) {
      listeners[i] = listeners[--listenerCount];
      return;
    }
  }
}

extern "C" void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(listenersMutex);
  for (int i = 0; i < listenerCount; ++i) listeners[i].function(listeners[i].context, text);
}

extern "C" void KavroSetBreakpointListener(KavroBreakpointListener listener, void* context) {
  std::lock_guard<std::mutex> lock(breakpointMutex);
  breakpointListener = listener;
  breakpointContext = context;
}

extern "C" void WINAPI DebugBreak(void) {
  KavroBreakpointListener listener;
  void* context;
  {
    std::lock_guard<std::mutex> lock(breakpointMutex);
    listener = breakpointListener;
    context = breakpointContext;
  }
  if (listener != nullptr) {
    listener(context);
  } else {
    std::raise(SIGTRAP);
  }
}

namespace {
std::atomic<BOOL> debuggerPresent{FALSE};
}  // namespace

extern "C" void KavroSetDebuggerPresent(BOOL present) { debuggerPresent.store(present); }

extern "C" BOOL WINAPI IsDebuggerPresent(void) { return debuggerPresent.load(); }
