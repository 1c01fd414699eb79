// Shows the debugger output of the process as it happens: on POSIX through the
// platform layer's listeners, on Windows as a debugger would see it, from the
// debug-print exceptions that OutputDebugStringA raises.
#pragma once

using DebuggerOutputHandler = void (*)(const char* text);

// Passes every debugger-output text to `handler` while the object lives.
class DebuggerOutputTap {
 public:
  explicit DebuggerOutputTap(DebuggerOutputHandler handler);
  ~DebuggerOutputTap();
  DebuggerOutputTap(const DebuggerOutputTap&) = delete;
  DebuggerOutputTap& operator=(const DebuggerOutputTap&) = delete;

 private:
  void* registration_ = nullptr;
};
