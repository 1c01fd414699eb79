// Guards and fill (guards=, fill=): guard bytes on each side of every block, checked at
// Free, by CheckHeap and at the leak report, and fill patterns in new and freed blocks.
#pragma once

#include <stdint.h>

#include <vector>

#include "allocator/report_lines.h"
#include "allocator/tracked_allocator.h"
#include "block_layout.h"
#include "diagnostic.h"

namespace Kavro {

class NumbersAndStacks;

class GuardsAndFill final : public Diagnostic {
 public:
  // `numbers`: null unless numbers are on; a damaged block's history then follows.
  // `fillFreed`: freed blocks are filled here (fill=1 without a quarantine, which fills
  // those it holds).
  GuardsAndFill(const BlockLayout& layout, TrackedAllocator& tracked, ReportLines& lines,
                NumbersAndStacks* numbers, bool fillNew, bool fillFreed)
      : layout_(layout),
        tracked_(tracked),
        lines_(lines),
        numbers_(numbers),
        fillNew_(fillNew),
        fillFreed_(fillFreed) {}

  void OnMade(unsigned char* block, uint32_t size) override;
  void OnFreed(const FreedBlock& freed) override;
  bool OnRelease(const FreedBlock& freed) override;
  void OnLeakRecord(const AllocationRecord& record, ReportNotes& notes) override;
  void OnCheck(std::vector<DeferredLines>& out) override;
  void OnFinal() override;

 private:
  // What was found of one block, copied while the block was still the allocator's, so
  // that its lines can be written after every lock is left.
  struct Finding {
    AllocationRecord record;
    uint32_t front;  // the guard bytes changed on each side
    uint32_t back;
    uint32_t number;  // the block's side data, with numbers on
    uint32_t stackId;
  };
  // Counts the guard bytes changed on each side of a block whose memory the caller
  // keeps from being given back; true when some were. Does not mend them.
  bool Inspect(const AllocationRecord& record, Finding& finding) const;
  // Sets both guards back, so that a later write shows anew.
  void Mend(const AllocationRecord& record) const;
  // Each side whose guard changed, then, with `history`, the block's number line and
  // stack, and with stacks on the stack of the call that found it.
  void Write(const Finding& finding, const char* found, bool history);
  // The stack of the calling code, when stacks are captured; else kNoStack.
  uint32_t FinderStack() const;

  const BlockLayout& layout_;
  TrackedAllocator& tracked_;
  ReportLines& lines_;
  NumbersAndStacks* const numbers_;
  const bool fillNew_;
  const bool fillFreed_;
  // The stack of the final release, which the leak report's damaged guards name: taken
  // before the report, since the report holds the allocator lock.
  uint32_t reportStack_ = 0;
};

}  // namespace Kavro
