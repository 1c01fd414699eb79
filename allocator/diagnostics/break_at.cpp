/*
 * Acts on the one allocation whose number matches and ignores the rest.
 */
#include "break_at.h"

#include "log/report_texts.h"
#include "numbers_and_stacks.h"
#include "platform.h"

namespace Kavro {

void BreakAt::OnAlloc(const BlockSideData& side) {
  if (side.number != number_) return;
  if (IsDebuggerPresent()) {
    DebugBreak();
    return;
  }
  // The stack captured with the block is reused; without one it is taken here.
  const uint32_t stack = side.stackId != kNoStack ? side.stackId : numbers_.CaptureNow();
  lines_.Write(ReportText::kBreakFormat, side.number, stack);
  numbers_.WriteStacks({stack});
}

}  // namespace Kavro
