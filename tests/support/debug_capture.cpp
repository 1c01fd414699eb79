// The parts of DebugCapture that do not depend on the system.
#include "support/debug_capture_state.h"

namespace kavro_test {

std::vector<std::string> DebugCapture::Texts() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->texts;
}

std::string DebugCapture::Joined() const {
  std::string joined;
  // Texts locks the mutex itself and returns a copy, so no lock is taken here: std::mutex is not
  // recursive.
  for (const std::string& text : Texts()) joined += text;
  return joined;
}

int DebugCapture::BreakCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->breaks;
}

void DebugCapture::Clear() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->texts.clear();
  state_->breaks = 0;
}

// A RecordText that has already copied the old hook may still call it after this returns.
void DebugCapture::SetHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->hook = std::move(hook);
}

void DebugCapture::RecordText(const char* text) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->texts.emplace_back(text);
    hook = state_->hook;
  }
  // Called on a copy and after the lock is gone, so the hook may itself read the capture or send
  // another text without deadlocking.
  if (hook) hook(text);
}

void DebugCapture::RecordBreak() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  ++state_->breaks;
}

}  // namespace kavro_test
