// The parts of DebugCapture that do not depend on the system, included by each side.
#pragma once

#include "support/debug_capture_state.h"

namespace kavro_test {

// Inline, so that several translation units may include these definitions.
inline std::vector<std::string> DebugCapture::Texts() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->texts;
}

inline std::string DebugCapture::Joined() const {
  std::string joined;
  // The loop runs over a copy, with the mutex already released by Texts.
  for (const std::string& text : Texts()) joined += text;
  return joined;
}

inline int DebugCapture::BreakCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->breaks;
}

// One lock covers both resets, so no recording can fall between them.
inline void DebugCapture::Clear() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->texts.clear();
  state_->breaks = 0;
}

inline void DebugCapture::RecordText(const char* text) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Stores its own copy, so the caller's buffer need not outlive the call.
  state_->texts.emplace_back(text);
}

inline void DebugCapture::RecordBreak() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  ++state_->breaks;
}

}  // namespace kavro_test
