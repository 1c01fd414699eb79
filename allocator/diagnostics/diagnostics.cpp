#include "diagnostics.h"

#include <new>

#include "log/report_texts.h"
#include "stack_table.h"

namespace Kavro {

std::unique_ptr<Diagnostics> Diagnostics::Create(const HoardexOptions& options,
                                                 TrackedAllocator& tracked, ReportLines& lines) {
  if (!options.AnyOn()) return nullptr;
  return std::unique_ptr<Diagnostics>(new Diagnostics(options, tracked, lines));
}

Diagnostics::Diagnostics(const HoardexOptions& options, TrackedAllocator& tracked,
                         ReportLines& lines)
    : tracked_(tracked), lines_(lines), layout_(options.SideDataOn(), options.guards) {
  RegisterFeatures(options);
}

void* Diagnostics::Alloc(uint32_t creatorId, uint32_t size) {
  BlockSideData side{0, kNoStack, creatorId, size};
  for (Diagnostic* const feature : hooks_.onBegin) feature->OnBegin(side);
  size_t total = 0;
  unsigned char* start = nullptr;
  if (layout_.TotalFor(size, total)) start = new (std::nothrow) unsigned char[total];
  if (start != nullptr) {
    unsigned char* const block = layout_.BlockIn(start);
    if (layout_.HasSideData()) layout_.SetSideData(block, side);
    for (Diagnostic* const feature : hooks_.onMade) feature->OnMade(block, size);
    if (tracked_.Record(creatorId, block, size)) {
      for (Diagnostic* const feature : hooks_.onAlloc) feature->OnAlloc(side);
      for (Diagnostic* const feature : hooks_.afterCall) feature->AfterCall();
      return block;
    }
  }
  delete[] start;
  lines_.Write("%s", ReportText::kAllocFailureText);
  return nullptr;
}

int32_t Diagnostics::Free(void* block) {
  // The record goes under its shard's lock; the block's memory is checked and given
  // back, or held back, after the lock is left.
  bool found = false;
  AllocationRecord freed{};
  const int32_t result = tracked_.Free(
      block,
      [&found, &freed](const AllocationRecord& record) {
        found = true;
        freed = record;
      },
      [this](const void* refused) { TrackedAllocator::WriteRefusal(lines_, refused); });
  if (found) {
    Release(freed);
  } else if (result == 0) {
    Refuse(block);
  }
  for (Diagnostic* const feature : hooks_.afterCall) feature->AfterCall();
  return result;
}

void Diagnostics::Release(const AllocationRecord& record) {
  // Until it is given back below, no other call reaches the block, whose record has gone.
  FreedBlock freed{record, {0, kNoStack, record.creatorId, record.size}};
  if (layout_.HasSideData()) freed.side = layout_.SideDataOf(record.block);
  for (Diagnostic* const feature : hooks_.onFreed) feature->OnFreed(freed);
  if (layout_.HasSideData() && finalReportBegun_.load(std::memory_order_relaxed)) return;
  for (Diagnostic* const feature : hooks_.onRelease) {
    if (feature->OnRelease(freed)) return;
  }
  delete[] layout_.StartOf(record.block);
}

void Diagnostics::Refuse(const void* block) {
  RefusedFree refusal{block, false, {}};
  for (Diagnostic* const feature : hooks_.findHeld) {
    if (feature->FindHeld(block, refusal.history)) {
      refusal.held = true;
      break;
    }
  }
  for (Diagnostic* const feature : hooks_.onRefused) feature->OnRefused(refusal);
}

int32_t Diagnostics::Check() {
  // Each feature decides under its locks; the lines are written after all of them, so
  // that they list what was there when the check began, whatever the calls that
  // writing them makes.
  std::vector<DeferredLines> findings;
  for (Diagnostic* const feature : hooks_.onCheck) feature->OnCheck(findings);
  for (const DeferredLines& lines : findings) lines();
  return static_cast<int32_t>(findings.size());
}

void Diagnostics::OnFinal() {
  finalReportBegun_.store(true, std::memory_order_relaxed);
  for (Diagnostic* const feature : hooks_.onFinal) feature->OnFinal();
}

void Diagnostics::OnLeakRecord(const AllocationRecord& record, ReportNotes& notes) {
  for (Diagnostic* const feature : hooks_.onLeakRecord) feature->OnLeakRecord(record, notes);
}

void Diagnostics::OnReportEnd(ReportNotes& notes) {
  for (Diagnostic* const feature : hooks_.onReportEnd) feature->OnReportEnd(notes);
}

}  // namespace Kavro
