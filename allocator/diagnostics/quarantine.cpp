#include "quarantine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "context/debug_message.h"
#include "log/report_texts.h"
#include "numbers_and_stacks.h"
#include "platform.h"

namespace Kavro {
namespace {

constexpr size_t kCacheLine = 64;
// The lines prefetched of a block at most: enough for small blocks, whose checks are
// most often the whole of the work; a larger block streams in as it is read.
constexpr size_t kPrefetchedLines = 5;

void PrefetchBlock(const unsigned char* start, size_t bytes) {
  const size_t lines = std::min(kPrefetchedLines, (bytes + kCacheLine - 1) / kCacheLine);
  for (size_t i = 0; i < lines; ++i) PreFetchCacheLine(PF_TEMPORAL_LEVEL_1, start + i * kCacheLine);
}

}  // namespace

bool Quarantine::OnRelease(const FreedBlock& freed) {
  auto* const block = static_cast<unsigned char*>(freed.record.block);
  const uint32_t freeStack =
      numbers_ != nullptr && numbers_->CapturesStacks() ? numbers_->CaptureNow() : kNoStack;
  std::memset(block, kFreedFill, freed.record.size);
  // The blocks due to leave come out with the one that goes in, under one lock.
  constexpr size_t kRoom = 4;
  QuarantinedBlock due[kRoom];
  QuarantinedBlock next;
  const size_t taken = ring_.Hold({block, freed.record.creatorId, freed.record.size,
                                   freed.side.number, freed.side.stackId, freeStack},
                                  due, kRoom, next);
  if (taken == QuarantineRing::kNotHeld) return false;
  // The next to leave is checked then: its lines start on their way now. A prefetch of
  // memory given back meanwhile costs a wasted load, never a fault.
  const size_t guard = layout_.GuardSize();
  if (next.block != nullptr) PrefetchBlock(next.block - guard, next.size + 2 * guard);
  for (size_t i = 0; i < taken; ++i) GiveBack(due[i], ReportText::kFoundAtQuarantineExit);
  if (taken == kRoom) Leave(false, ReportText::kFoundAtQuarantineExit);
  return true;
}

bool Quarantine::FindHeld(const void* block, QuarantinedBlock& history) {
  return ring_.Find(block, history);
}

void Quarantine::OnRefused(const RefusedFree& refusal) {
  if (!refusal.held) return;
  const QuarantinedBlock& entry = refusal.history;
  lines_.Write(ReportText::kFreedBeforeFormat, entry.creatorId, entry.size,
               FormatAddress(entry.block, HexCase::kLower).digits);
  WriteHistory(entry, true);
}

void Quarantine::OnCheck(std::vector<DeferredLines>& out) {
  ring_.ForEach([this, &out](const QuarantinedBlock& entry) {
    const uint32_t changed = CountWritten(entry);
    if (changed == 0) return;
    // Without memory to note it a block stays as it is, to be found again.
    try {
      out.push_back(
          [this, entry, changed] { WriteWritten(entry, changed, ReportText::kFoundByCheck); });
    } catch (const std::bad_alloc&) {
      return;
    }
    Mend(entry);
  });
}

void Quarantine::OnFinal() { Leave(true, ReportText::kFoundAtReport); }

uint32_t Quarantine::CountWritten(const QuarantinedBlock& entry) const {
  const size_t guard = layout_.GuardSize();
  uint32_t changed = CountChanged(entry.block, entry.size, kFreedFill);
  changed += CountChanged(entry.block - guard, guard, kGuardByte);
  changed += CountChanged(entry.block + entry.size, guard, kGuardByte);
  return changed;
}

void Quarantine::Mend(const QuarantinedBlock& entry) const {
  const size_t guard = layout_.GuardSize();
  std::memset(entry.block, kFreedFill, entry.size);
  std::memset(entry.block - guard, kGuardByte, guard);
  std::memset(entry.block + entry.size, kGuardByte, guard);
}

void Quarantine::WriteWritten(const QuarantinedBlock& entry, uint32_t changed, const char* found) {
  lines_.Write(ReportText::kWrittenAfterFreeFormat, entry.creatorId, entry.size,
               FormatAddress(entry.block, HexCase::kLower).digits, changed, found);
  WriteHistory(entry, false);
}

void Quarantine::WriteHistory(const QuarantinedBlock& entry, bool refusedCall) {
  if (numbers_ == nullptr) return;
  lines_.Write(ReportText::kBlockProvenanceFormat, entry.number, entry.allocStack);
  lines_.Write(ReportText::kFreedAtFormat, entry.freeStack);
  if (refusedCall) {
    numbers_->WriteStacks({entry.allocStack, entry.freeStack, numbers_->CaptureNow()});
  } else {
    numbers_->WriteStacks({entry.allocStack, entry.freeStack});
  }
}

void Quarantine::GiveBack(const QuarantinedBlock& entry, const char* found) {
  // Out of the quarantine: the block is this call's alone until it is given back.
  const uint32_t changed = CountWritten(entry);
  if (changed != 0) WriteWritten(entry, changed, found);
  delete[] layout_.StartOf(entry.block);
}

void Quarantine::Leave(bool all, const char* found) {
  QuarantinedBlock entry;
  while (ring_.TakeOldest(all, entry)) GiveBack(entry, found);
}

}  // namespace Kavro
