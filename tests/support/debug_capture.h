// Records what reaches the debugger output, and DebugBreak calls, while it lives.
// One capture at a time. On POSIX it listens through the platform layer; on Windows
// it is a vectored exception handler that records the debugger-output and breakpoint
// exceptions and resumes after them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kavro_test {

class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  // Each text as it was sent, in order.
  std::vector<std::string> Texts() const;
  // All texts run together.
  std::string Joined() const;
  int BreakCount() const;
  void Clear();
  // Called with each text once it is recorded, on the thread that sent it, as a
  // debugger-output listener of the host's would be; empty for none.
  void SetHook(std::function<void(const std::string&)> hook);

  // Used by the system-specific side.
  void RecordText(const char* text);
  void RecordBreak();

 private:
  struct State;
  State* state_;
  void* handler_ = nullptr;  // the exception handler, where the system needs one
};

}  // namespace kavro_test
