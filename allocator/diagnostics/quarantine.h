// The quarantine (quarantine=BYTES): freed blocks filled and held back for a while, so
// that a write into one is found when it leaves, by CheckHeap or at the final report,
// and a second free of one is reported with the block's history.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "allocator/report_lines.h"
#include "block_layout.h"
#include "diagnostic.h"
#include "quarantine_ring.h"

namespace Kavro {

class NumbersAndStacks;

class Quarantine final : public Diagnostic {
 public:
  // `numbers`: null unless numbers are on; the blocks' histories then follow their lines.
  Quarantine(uint32_t capacity, const BlockLayout& layout, ReportLines& lines,
             NumbersAndStacks* numbers)
      : ring_(capacity), layout_(layout), lines_(lines), numbers_(numbers) {}

  bool OnRelease(const FreedBlock& freed) override;
  bool FindHeld(const void* block, QuarantinedBlock& history) override;
  void OnRefused(const RefusedFree& refusal) override;
  void OnCheck(std::vector<DeferredLines>& out) override;
  void OnFinal() override;

 private:
  // The bytes of a held block, and of its guards, changed since its free; Mend sets
  // them back, so that a later write shows anew. The caller keeps the block from being
  // given back meanwhile.
  uint32_t CountWritten(const QuarantinedBlock& entry) const;
  void Mend(const QuarantinedBlock& entry) const;
  // A held block written to after its free, then its history.
  void WriteWritten(const QuarantinedBlock& entry, uint32_t changed, const char* found);
  // The block's number line, the stack of its free, and the stacks of its allocation,
  // its free and, for a refused call, of that call.
  void WriteHistory(const QuarantinedBlock& entry, bool refusedCall);
  // Checks a block that leaves the quarantine and gives it back.
  void GiveBack(const QuarantinedBlock& entry, const char* found);
  // Takes the blocks due out (with `all`, every one), checking each.
  void Leave(bool all, const char* found);

  QuarantineRing ring_;
  const BlockLayout& layout_;
  ReportLines& lines_;
  NumbersAndStacks* const numbers_;
};

}  // namespace Kavro
