/*
 * Feeds the platform layer's debug output and breakpoints into a DebugCapture while it lives; the
 * listeners get the object back through their context pointer.
 */
#include "platform.h"
#include "posix/extensions.h"
#include "support/debug_capture.h"
#include "support/debug_capture_state.h"

namespace kavro_test {
namespace {

void OnText(void* context, const char* text) {
  static_cast<DebugCapture*>(context)->RecordText(text);
}

void OnBreak(void* context) { static_cast<DebugCapture*>(context)->RecordBreak(); }

}  // namespace

DebugCapture::DebugCapture() : state_(new State) {
  KavroAddDebugOutputListener(OnText, this);
  KavroSetBreakpointListener(OnBreak, this);
}

DebugCapture::~DebugCapture() {
  // Both listeners are withdrawn before the state they record into is deleted.
  KavroSetBreakpointListener(nullptr, nullptr);
  KavroRemoveDebugOutputListener(OnText, this);
  delete state_;
}

}  // namespace kavro_test
