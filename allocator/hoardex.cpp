#include "hoardex.h"

#include <new>

#include "context/debug_message.h"
#include "critical_section.h"
#include "log/report_texts.h"

namespace Kavro {

using ReportText::kAllocFailureText;
using ReportText::kBlockCountFormat;
using ReportText::kLeakSeparator;
using ReportText::kRecordFormat;
using ReportText::kRefusedFreeFormat;

void* CHoardex::Alloc(uint32_t creatorId, uint32_t size) {
  // One test for both unusual requests: size 0, whose size - 1 wraps around to the
  // limit, and any setting on, which makes the limit 0.
  if (size - 1 >= plainSizeLimit_) {
    if (size == 0) return nullptr;
    return AllocWithSideData(creatorId, size);
  }
  unsigned char* block = new (std::nothrow) unsigned char[size];
  if (block != nullptr && allocations_.Record({creatorId, block, size})) return block;
  // Without memory for the block or for its record the request fails whole: a block
  // that could not be recorded is given back rather than handed out untracked. So does
  // a request from within a leak report that had no memory for its copy.
  delete[] block;
  LogError("%s", kAllocFailureText);
  return nullptr;
}

template <typename GiveBack>
int32_t CHoardex::FreeBlock(void* block, GiveBack giveBack) {
  AllocationShard& shard = allocations_.ShardOf(block);
  // The record's slot and the block's first bytes, which the free store reads when it
  // takes the block back, are likely cache misses of their own: start both now, so that
  // they overlap each other and the lock.
  shard.Prefetch(block);
  PreFetchCacheLine(PF_TEMPORAL_LEVEL_1, block);
  {
    AllocationMap::ShardGuard guard(allocations_, shard);
    if (shard.Erase(block, giveBack)) return 1;
    // Within a leak report that had no memory for its copy: the block stays allocated
    // and listed, as the allocator's destruction leaves every recorded block.
    if (shard.Frozen() && shard.HoldsFrozen(block)) return 1;
  }
  if (block == nullptr) return 1;
  // Reported after leaving the shard's lock: the log helper may call out of the module
  // (the factory's rotation, a debugger-output hook) into code that calls the allocator
  // again and needs another shard, whose holder may be waiting for the log lock.
  LogError(kRefusedFreeFormat, FormatAddress(block, HexCase::kUpper).digits);
  return 0;
}

int32_t CHoardex::Free(void* block) {
  if (provenance_ != nullptr) return FreeWithSideData(block);
  return FreeBlock(block, [block] { delete[] static_cast<unsigned char*>(block); });
}

int32_t CHoardex::FreeWithSideData(void* block) {
  if (!sideData_) return FreeCounted(block);
  // The record goes under its shard's lock; the block's memory is checked and given
  // back, or held back, after the lock is left.
  bool found = false;
  const int32_t result = FreeBlock(block, [&found] { found = true; });
  if (result == 0) {
    ReportRefusedFree(block);
  } else if (found) {
    ReleaseFreed(static_cast<unsigned char*>(block));
  }
  CountCheckedCall();
  return result;
}

void* CHoardex::AllocCounted(uint32_t creatorId, uint32_t size) {
  unsigned char* block = new (std::nothrow) unsigned char[size];
  if (block != nullptr && allocations_.Record({creatorId, block, size})) {
    statistics_->OnAlloc(creatorId, size);
    return block;
  }
  delete[] block;
  LogError("%s", kAllocFailureText);
  return nullptr;
}

int32_t CHoardex::FreeCounted(void* block) {
  bool found = false;
  AllocationRecord freed{};
  const int32_t result = FreeBlock(block, [&found, &freed](const AllocationRecord& record) {
    found = true;
    freed = record;
  });
  if (found) {
    // Counted before the memory goes back, so that a block made next in that memory, on
    // any thread, is counted after it: a peak never holds both. Until then no other
    // call reaches the block, whose record has gone.
    statistics_->OnFree(freed.creatorId, freed.size);
    delete[] static_cast<unsigned char*>(block);
  } else if (result == 0) {
    statistics_->OnRefusedUnknown();
  }
  return result;
}

void CHoardex::Discard() { DeleteUnpublished(); }

void CHoardex::FinalRelease() {
  ForgetAllocatorInstance(this);
  finalReportBegun_.store(true, std::memory_order_relaxed);
  // The blocks held back are checked a last time and given back, then the leaks.
  if (quarantine_ != nullptr) LeaveQuarantine(true, ReportText::kFoundAtReport);
  ReportLeaks();
}

void CHoardex::ReportLeaks() {
  // The whole map is held across the report, as one recursive lock would be: Alloc and
  // Free that the log helper's calls out of the module make on this thread get in, and
  // change the tables but not the list, which is fixed before the first line.
  ScopedLock whole(allocations_);
  UsedStacks usedStacks;
  const auto heading = [this](size_t count) {
    LogError("%s", kLeakSeparator);
    LogError(kBlockCountFormat, static_cast<int>(count));
  };
  const auto line = [this, &usedStacks](const AllocationRecord& record) {
    // The size is unsigned: sizes of 2 GiB and more must not read as negative.
    LogError(kRecordFormat, record.creatorId, record.size,
             FormatAddress(record.block, HexCase::kLower).digits);
    // A block that a call out of the module frees meanwhile stays allocated
    // (ReleaseFreed), so its memory may still be read here.
    if (Numbered()) {
      const BlockSideData side = SideDataOf(record.block);
      ReportNumber(side.number, side.stackId, usedStacks);
    }
    GuardFinding finding;
    if (guardSize_ != 0 && InspectGuards(record, finding)) {
      MendGuards(record);
      ReportGuards(finding, ReportText::kFoundAtReport, false);
    }
  };
  if (allocations_.ReportAscending(heading, line) == 0) return;
  if (Numbered()) ReportUsedStacks(usedStacks);
  LogError("%s", kLeakSeparator);
}

}  // namespace Kavro
