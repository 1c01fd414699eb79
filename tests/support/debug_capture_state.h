// The recorded texts and breaks of a DebugCapture, shared by both systems' sides.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/debug_capture.h"

namespace kavro_test {

struct DebugCapture::State {
  mutable std::mutex mutex;
  std::vector<std::string> texts;
  int breaks = 0;
  std::function<void(const std::string&)> hook;
};

}  // namespace kavro_test
