/*
 * Surrounds blocks with guard bytes, counts the changed ones at a free, a check or the leak
 * report, and sets them back after each finding. Inspect copies what it found into a Finding, Mend
 * resets the guards, and Write turns the Finding into lines. OnFreed and OnLeakRecord write at
 * once, while OnCheck holds the map's lock and only queues its lines. OnFinal has to run before
 * OnLeakRecord, which names the stack captured there.
 */
#include "guards_and_fill.h"

#include <cstring>
#include <new>

#include "context/debug_message.h"
#include "log/report_texts.h"
#include "numbers_and_stacks.h"

namespace Kavro {

void GuardsAndFill::OnMade(unsigned char* block, uint32_t size) {
  const size_t guard = layout_.GuardSize();
  if (guard != 0) {
    std::memset(block - guard, kGuardByte, guard);
    // The back guard starts right at the requested size, without padding, so a write one byte past
    // the end lands in it: with size 10 and a guard of 16 it covers offsets 10 to 25.
    std::memset(block + size, kGuardByte, guard);
  }
  if (fillNew_) std::memset(block, kNewFill, size);
}

void GuardsAndFill::OnFreed(const FreedBlock& freed) {
  Finding finding;
  if (layout_.GuardSize() == 0 || !Inspect(freed.record, finding)) return;
  Mend(freed.record);
  Write(finding, ReportText::kFoundAtFree, true);
}

bool GuardsAndFill::OnRelease(const FreedBlock& freed) {
  // Runs after the OnFreed hooks, so the guards were inspected first. Returning false lets the
  // release go on to the next feature or to delete[].
  if (fillFreed_) std::memset(freed.record.block, kFreedFill, freed.record.size);
  return false;
}

void GuardsAndFill::OnLeakRecord(const AllocationRecord& record, ReportNotes& notes) {
  Finding finding;
  if (layout_.GuardSize() == 0 || !Inspect(record, finding)) return;
  Mend(record);
  Write(finding, ReportText::kFoundAtReport, false);
  // The record's own number line came first; the stack is listed at the report's end.
  if (reportStack_ != kNoStack) numbers_->WriteFoundAt(reportStack_, notes);
}

void GuardsAndFill::OnFinal() { reportStack_ = FinderStack(); }

uint32_t GuardsAndFill::FinderStack() const {
  return numbers_ != nullptr && numbers_->CapturesStacks() ? numbers_->CaptureNow() : kNoStack;
}

void GuardsAndFill::OnCheck(std::vector<DeferredLines>& out) {
  if (layout_.GuardSize() == 0) return;
  // A Free has to remove the record under its shard's lock before it gives the memory back, so
  // holding the whole map keeps each block readable during the walk.
  ScopedLock whole(tracked_.map());
  tracked_.map().ForEach([this, &out](const AllocationRecord& record) {
    Finding finding;
    if (!Inspect(record, finding)) return;
    // Without memory to note it a block stays as it is, to be found again.
    try {
      // The Finding is captured by value: once the lock is left, the block may be freed before its
      // lines are written.
      out.push_back([this, finding] { Write(finding, ReportText::kFoundByCheck, true); });
    } catch (const std::bad_alloc&) {
      return;
    }
    Mend(record);
  });
}

bool GuardsAndFill::Inspect(const AllocationRecord& record, Finding& finding) const {
  const size_t guard = layout_.GuardSize();
  const auto* const block = static_cast<const unsigned char*>(record.block);
  const uint32_t front = CountChanged(block - guard, guard, kGuardByte);
  const uint32_t back = CountChanged(block + record.size, guard, kGuardByte);
  if (front == 0 && back == 0) return false;
  finding = Finding{record, front, back, 0, kNoStack};
  // Without numbers the Finding keeps number 0 and kNoStack, and Write leaves out the history
  // lines.
  if (numbers_ != nullptr) {
    const BlockSideData side = layout_.SideDataOf(block);
    finding.number = side.number;
    finding.stackId = side.stackId;
  }
  return true;
}

void GuardsAndFill::Mend(const AllocationRecord& record) const {
  const size_t guard = layout_.GuardSize();
  auto* const block = static_cast<unsigned char*>(record.block);
  std::memset(block - guard, kGuardByte, guard);
  std::memset(block + record.size, kGuardByte, guard);
}

void GuardsAndFill::Write(const Finding& finding, const char* found, bool history) {
  const AllocationRecord& record = finding.record;
  const AddressText address = FormatAddress(record.block, HexCase::kLower);
  if (finding.front != 0) {
    lines_.Write(ReportText::kDamagedGuardFormat, record.creatorId, record.size, address.digits,
                 ReportText::kFrontSide, finding.front, found);
  }
  if (finding.back != 0) {
    lines_.Write(ReportText::kDamagedGuardFormat, record.creatorId, record.size, address.digits,
                 ReportText::kBackSide, finding.back, found);
  }
  if (history && numbers_ != nullptr) {
    lines_.Write(ReportText::kBlockProvenanceFormat, finding.number, finding.stackId);
    // Captured while writing, not when the damage was found. A check runs its queued lines before
    // it returns, so the stack still leads to the code that asked for it.
    const uint32_t finder = FinderStack();
    if (finder == kNoStack) {
      numbers_->WriteStacks({finding.stackId});
      return;
    }
    lines_.Write(ReportText::kFoundAtFormat, finder);
    numbers_->WriteStacks({finding.stackId, finder});
  }
}

}  // namespace Kavro
