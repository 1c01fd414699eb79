// The heap's integrity at work: guards checked at Free, freed blocks filled and held
// back, a write into a held block or a second free of it reported with its history.
#include <algorithm>
#include <cstring>
#include <vector>

#include "context/debug_message.h"
#include "hoardex.h"
#include "log/report_texts.h"

namespace Kavro {
namespace {

using ReportText::kBlockProvenanceFormat;
using ReportText::kDamagedGuardFormat;
using ReportText::kFreedAtFormat;
using ReportText::kFreedBeforeFormat;
using ReportText::kWrittenAfterFreeFormat;

constexpr size_t kCacheLine = 64;
// The lines prefetched of a block at most: enough for small blocks, whose checks are
// most often the whole of the work; a larger block streams in as it is read.
constexpr size_t kPrefetchedLines = 5;

void PrefetchBlock(const unsigned char* start, size_t bytes) {
  const size_t lines = std::min(kPrefetchedLines, (bytes + kCacheLine - 1) / kCacheLine);
  for (size_t i = 0; i < lines; ++i) PreFetchCacheLine(PF_TEMPORAL_LEVEL_1, start + i * kCacheLine);
}

}  // namespace

unsigned char* CHoardex::StartOf(void* block) const {
  return static_cast<unsigned char*>(block) - guardSize_ - kSideDataSize;
}

BlockSideData CHoardex::SideDataOf(const void* block) const {
  BlockSideData side;
  std::memcpy(&side, static_cast<const unsigned char*>(block) - guardSize_ - kSideDataSize,
              sizeof side);
  return side;
}

void CHoardex::ReleaseFreed(unsigned char* block) {
  const BlockSideData side = SideDataOf(block);
  const AllocationRecord record{side.creatorId, block, side.size};
  // The block's record has gone: until it is given back below, no other call reaches it.
  GuardFinding finding;
  if (guardSize_ != 0 && InspectGuards(record, finding)) {
    MendGuards(record);
    ReportGuards(finding, ReportText::kFoundAtFree, true);
  }
  if (statistics_ != nullptr) statistics_->OnFree(record.creatorId, record.size);
  // Once the final report has begun a block stays allocated, so that the report may
  // still read its side data when a call out of the module frees it meanwhile.
  if (finalReportBegun_.load(std::memory_order_relaxed)) return;
  if (quarantine_ != nullptr) {
    const uint32_t freeStack =
        provenance_->options().stackDepth != 0 ? provenance_->CaptureNow() : kNoStack;
    std::memset(block, kFreedFill, record.size);
    // The blocks due to leave come out with the one that goes in, under one lock.
    constexpr size_t kRoom = 4;
    QuarantinedBlock due[kRoom];
    QuarantinedBlock next;
    const size_t taken = quarantine_->Hold(
        {block, record.creatorId, record.size, side.number, side.stackId, freeStack}, due, kRoom,
        next);
    if (taken != Quarantine::kNotHeld) {
      // The next to leave is checked then: its lines start on their way now. A prefetch
      // of memory given back meanwhile costs a wasted load, never a fault.
      if (next.block != nullptr) PrefetchBlock(next.block - guardSize_, next.size + 2 * guardSize_);
      for (size_t i = 0; i < taken; ++i)
        GiveBackQuarantined(due[i], ReportText::kFoundAtQuarantineExit);
      if (taken == kRoom) LeaveQuarantine(false, ReportText::kFoundAtQuarantineExit);
      return;
    }
  } else if (provenance_->options().fill) {
    std::memset(block, kFreedFill, record.size);
  }
  delete[] StartOf(block);
}

bool CHoardex::InspectGuards(const AllocationRecord& record, GuardFinding& finding) const {
  const auto* const block = static_cast<const unsigned char*>(record.block);
  const uint32_t front = CountChanged(block - guardSize_, guardSize_, kGuardByte);
  const uint32_t back = CountChanged(block + record.size, guardSize_, kGuardByte);
  if (front == 0 && back == 0) return false;
  finding = GuardFinding{record, front, back, 0, kNoStack};
  if (Numbered()) {
    const BlockSideData side = SideDataOf(block);
    finding.number = side.number;
    finding.stackId = side.stackId;
  }
  return true;
}

void CHoardex::MendGuards(const AllocationRecord& record) const {
  auto* const block = static_cast<unsigned char*>(record.block);
  std::memset(block - guardSize_, kGuardByte, guardSize_);
  std::memset(block + record.size, kGuardByte, guardSize_);
}

void CHoardex::ReportGuards(const GuardFinding& finding, const char* found, bool history) {
  const AllocationRecord& record = finding.record;
  const AddressText address = FormatAddress(record.block, HexCase::kLower);
  if (finding.front != 0) {
    LogError(kDamagedGuardFormat, record.creatorId, record.size, address.digits,
             ReportText::kFrontSide, finding.front, found);
  }
  if (finding.back != 0) {
    LogError(kDamagedGuardFormat, record.creatorId, record.size, address.digits,
             ReportText::kBackSide, finding.back, found);
  }
  if (history && Numbered()) {
    LogError(kBlockProvenanceFormat, finding.number, finding.stackId);
    std::vector<uint16_t> modules;
    ReportStack(finding.stackId, modules);
    ReportModules(modules);
  }
}

uint32_t CHoardex::CountWrittenAfterFree(const QuarantinedBlock& entry) const {
  uint32_t changed = CountChanged(entry.block, entry.size, kFreedFill);
  changed += CountChanged(entry.block - guardSize_, guardSize_, kGuardByte);
  changed += CountChanged(entry.block + entry.size, guardSize_, kGuardByte);
  return changed;
}

void CHoardex::MendQuarantined(const QuarantinedBlock& entry) const {
  std::memset(entry.block, kFreedFill, entry.size);
  std::memset(entry.block - guardSize_, kGuardByte, guardSize_);
  std::memset(entry.block + entry.size, kGuardByte, guardSize_);
}

void CHoardex::ReportQuarantined(const QuarantineFinding& finding, const char* found) {
  const QuarantinedBlock& entry = finding.entry;
  LogError(kWrittenAfterFreeFormat, entry.creatorId, entry.size,
           FormatAddress(entry.block, HexCase::kLower).digits, finding.changed, found);
  if (Numbered()) ReportHistory(entry, false);
}

void CHoardex::ReportHistory(const QuarantinedBlock& entry, bool refusedCall) {
  LogError(kBlockProvenanceFormat, entry.number, entry.allocStack);
  LogError(kFreedAtFormat, entry.freeStack);
  std::vector<uint16_t> modules;
  ReportStack(entry.allocStack, modules);
  ReportStack(entry.freeStack, modules);
  if (refusedCall) ReportStack(provenance_->CaptureNow(), modules);
  ReportModules(modules);
}

void CHoardex::GiveBackQuarantined(const QuarantinedBlock& entry, const char* found) {
  // Out of the quarantine: the block is this call's alone until it is given back.
  const uint32_t changed = CountWrittenAfterFree(entry);
  if (changed != 0) ReportQuarantined({entry, changed}, found);
  delete[] StartOf(entry.block);
}

void CHoardex::LeaveQuarantine(bool all, const char* found) {
  QuarantinedBlock entry;
  while (quarantine_->TakeOldest(all, entry)) GiveBackQuarantined(entry, found);
}

void CHoardex::ReportRefusedFree(const void* block) {
  QuarantinedBlock entry;
  if (quarantine_ == nullptr || block == nullptr || !quarantine_->Find(block, entry)) {
    if (statistics_ != nullptr) statistics_->OnRefusedUnknown();
    if (Numbered()) ReportRefusedFreeStack();
    return;
  }
  if (statistics_ != nullptr) statistics_->OnRefusedFree(entry.creatorId);
  LogError(kFreedBeforeFormat, entry.creatorId, entry.size,
           FormatAddress(entry.block, HexCase::kLower).digits);
  if (Numbered()) ReportHistory(entry, true);
}

void CHoardex::CountCheckedCall() {
  const uint32_t every = provenance_->options().checkEvery;
  if (every == 0) return;
  if ((checkedCalls_.fetch_add(1, std::memory_order_relaxed) + 1) % every == 0) CheckHeap();
}

}  // namespace Kavro
