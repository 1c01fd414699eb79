// The break at one allocation (break=N): under a debugger, a breakpoint at the Alloc
// that gets number N; without one, a line naming it, and its stack.
#pragma once

#include <stdint.h>

#include "allocator/report_lines.h"
#include "diagnostic.h"

namespace Kavro {

class NumbersAndStacks;

class BreakAt final : public Diagnostic {
 public:
  BreakAt(uint32_t number, NumbersAndStacks& numbers, ReportLines& lines)
      : number_(number), numbers_(numbers), lines_(lines) {}

  void OnAlloc(const BlockSideData& side) override;

 private:
  const uint32_t number_;
  NumbersAndStacks& numbers_;
  ReportLines& lines_;
};

}  // namespace Kavro
