// Allocation numbers and call stacks (numbers=, stacks=, sample=, stack_creators=): each
// block's side data carries its number and the ID of the stack of its Alloc, the leak
// report and the live view follow each record with its number line and end with the
// stacks and modules the records name, and a refused free is followed by the refused
// call's stack. The other features write their blocks' histories through it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <initializer_list>
#include <vector>

#include "allocator/hoardex_options.h"
#include "allocator/report_lines.h"
#include "block_layout.h"
#include "diagnostic.h"
#include "stack_table.h"

namespace Kavro {

// The memory the stack table may take.
constexpr size_t kStackTableMemoryCap = size_t{32} << 20;

class NumbersAndStacks final : public Diagnostic {
 public:
  NumbersAndStacks(const HoardexOptions& options, const BlockLayout& layout, ReportLines& lines);

  void OnBegin(BlockSideData& side) override;
  void OnRefused(const RefusedFree& refusal) override;
  void OnLeakRecord(const AllocationRecord& record, ReportNotes& notes) override;
  void OnReportEnd(ReportNotes& notes) override;

  // The number the next allocation gets.
  uint32_t NextNumber() const { return nextNumber_.load(std::memory_order_relaxed) + 1; }
  // Whether stacks are captured at all (stacks=N).
  bool CapturesStacks() const { return options_.StackDepth() != 0; }
  // The stack of the calling code as it is now, or kNoStack.
  uint32_t CaptureNow();

  // A record's number line; notes its stack for the report's end.
  void WriteNumber(uint32_t number, uint32_t stackId, ReportNotes& notes);
  // Inside a leak report, the line of the stack of the call that found a record's
  // damage; notes the stack for the report's end.
  void WriteFoundAt(uint32_t stackId, ReportNotes& notes);
  // The report's end: the stacks the records named, their modules, the stacks dropped.
  void WriteUsedStacks(ReportNotes& notes);
  // The lines of these stacks, then of the modules they name.
  void WriteStacks(std::initializer_list<uint32_t> stackIds);

 private:
  bool WantsStack(uint32_t creatorId) const;
  // Notes a stack the report names, for the report's end.
  static void Note(uint32_t stackId, ReportNotes& notes);
  uint32_t Capture(uint32_t depth);
  // Writes the stack's lines, and adds the modules it names to `modules`.
  void WriteStack(uint32_t stackId, std::vector<uint16_t>& modules);
  void WriteModules(std::vector<uint16_t>& modules);

  const HoardexOptions options_;
  const BlockLayout& layout_;
  ReportLines& lines_;
  uintptr_t ownBase_ = 0;
  uintptr_t ownSize_ = 0;
  std::atomic<uint32_t> nextNumber_{0};
  StackTable stacks_;
};

}  // namespace Kavro
