// The live view: marks and the reports since them, statistics per creator, and the
// heap's check on demand. With allocation numbers on, a mark is an allocation number;
// without, it is the set of addresses live at that moment, so that the paths without
// numbers stay as they are. Either way the figures of the moment come from a walk of the
// records.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "context/debug_message.h"
#include "hoardex.h"
#include "log/report_texts.h"

namespace Kavro {
namespace {

using ReportText::kCheckpointFormat;
using ReportText::kFullStatisticsLineFormat;
using ReportText::kLeakSeparator;
using ReportText::kRecordFormat;
using ReportText::kStatisticsFormat;
using ReportText::kStatisticsLineFormat;
using ReportText::kUnknownRefusedFormat;

// A 64-bit count in decimal, for the log's formats, which take no 64-bit conversion on
// every C library the module runs on.
struct DecimalText {
  char digits[24];
};

DecimalText Decimal(uint64_t value) {
  DecimalText out{};
  char* end = out.digits + sizeof out.digits - 1;
  char* start = end;
  do {
    *--start = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::memmove(out.digits, start, static_cast<size_t>(end - start) + 1);
  return out;
}

bool LowerAddress(const AllocationRecord& a, const AllocationRecord& b) {
  return reinterpret_cast<uintptr_t>(a.block) < reinterpret_cast<uintptr_t>(b.block);
}

}  // namespace

uint32_t CHoardex::Checkpoint() {
  if (Numbered()) return provenance_->NextNumber();
  try {
    std::vector<uintptr_t> live;
    {
      ScopedLock whole(allocations_);
      live.reserve(allocations_.Count());
      allocations_.ForEach([&live](const AllocationRecord& record) {
        live.push_back(reinterpret_cast<uintptr_t>(record.block));
      });
    }
    std::sort(live.begin(), live.end());
    ScopedLock guard(marksLock_);
    snapshots_.push_back(std::move(live));
    return static_cast<uint32_t>(snapshots_.size());
  } catch (const std::exception&) {
    return 0;
  }
}

bool CHoardex::CollectSince(uint32_t mark, std::vector<ListedRecord>& out) {
  if (Numbered()) {
    if (mark == 0 || mark > provenance_->NextNumber()) return false;
    allocations_.ForEach([this, mark, &out](const AllocationRecord& record) {
      const BlockSideData side = SideDataOf(record.block);
      if (side.number >= mark) out.push_back({record, side.number, side.stackId});
    });
  } else {
    ScopedLock guard(marksLock_);
    if (mark == 0 || mark > snapshots_.size()) return false;
    const std::vector<uintptr_t>& before = snapshots_[mark - 1];
    allocations_.ForEach([&before, &out](const AllocationRecord& record) {
      if (!std::binary_search(before.begin(), before.end(),
                              reinterpret_cast<uintptr_t>(record.block))) {
        out.push_back({record, 0, kNoStack});
      }
    });
  }
  return true;
}

int32_t CHoardex::ReportSince(uint32_t mark) {
  try {
    std::vector<ListedRecord> since;
    {
      // Decided under the locks, written after them: a call out of the module that the
      // lines make may then take any lock, and free any block listed.
      ScopedLock whole(allocations_);
      if (!CollectSince(mark, since)) return -1;
    }
    std::sort(since.begin(), since.end(), [](const ListedRecord& a, const ListedRecord& b) {
      return LowerAddress(a.record, b.record);
    });
    LogError("%s", kLeakSeparator);
    LogError(kCheckpointFormat, mark, static_cast<int>(since.size()));
    UsedStacks usedStacks;
    for (const ListedRecord& listed : since) {
      const AllocationRecord& record = listed.record;
      LogError(kRecordFormat, record.creatorId, record.size,
               FormatAddress(record.block, HexCase::kLower).digits);
      if (Numbered()) ReportNumber(listed.number, listed.stackId, usedStacks);
    }
    if (Numbered()) ReportUsedStacks(usedStacks);
    LogError("%s", kLeakSeparator);
    return static_cast<int32_t>(since.size());
  } catch (const std::exception&) {
    LogError("%s", ReportText::kAllocFailureText);
    return -1;
  }
}

int32_t CHoardex::GetCreatorStatistics(uint32_t creatorId, HoardexCreatorStatistics* out) {
  if (out == nullptr) return kHoardexNoStatistics;
  *out = HoardexCreatorStatistics{};
  if (statistics_ != nullptr) {
    statistics_->Read(creatorId, *out);
    return kHoardexFullStatistics;
  }
  ScopedLock whole(allocations_);
  allocations_.ForEach([creatorId, out](const AllocationRecord& record) {
    if (record.creatorId != creatorId) return;
    ++out->blocks;
    out->bytes += record.size;
  });
  return kHoardexCurrentStatistics;
}

int32_t CHoardex::ReportStatistics() {
  try {
    std::vector<std::pair<uint32_t, HoardexCreatorStatistics>> rows;
    if (statistics_ != nullptr) {
      statistics_->ForEach([&rows](uint32_t creatorId, const HoardexCreatorStatistics& figures) {
        rows.emplace_back(creatorId, figures);
      });
    } else {
      std::map<uint32_t, HoardexCreatorStatistics> byCreator;
      {
        ScopedLock whole(allocations_);
        allocations_.ForEach([&byCreator](const AllocationRecord& record) {
          HoardexCreatorStatistics& figures = byCreator[record.creatorId];
          ++figures.blocks;
          figures.bytes += record.size;
        });
      }
      rows.assign(byCreator.begin(), byCreator.end());
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.second.bytes != b.second.bytes ? a.second.bytes > b.second.bytes : a.first < b.first;
    });
    LogError("%s", kLeakSeparator);
    LogError(kStatisticsFormat, static_cast<int>(rows.size()));
    for (const auto& [creatorId, figures] : rows) {
      if (statistics_ != nullptr) {
        LogError(kFullStatisticsLineFormat, creatorId, Decimal(figures.blocks).digits,
                 Decimal(figures.bytes).digits, Decimal(figures.peakBytes).digits,
                 Decimal(figures.allocations).digits, Decimal(figures.allocatedBytes).digits,
                 Decimal(figures.refusedFrees).digits);
      } else {
        LogError(kStatisticsLineFormat, creatorId, Decimal(figures.blocks).digits,
                 Decimal(figures.bytes).digits);
      }
    }
    if (statistics_ != nullptr) {
      LogError(kUnknownRefusedFormat, Decimal(statistics_->UnknownRefused()).digits);
    }
    LogError("%s", kLeakSeparator);
    return static_cast<int32_t>(rows.size());
  } catch (const std::exception&) {
    LogError("%s", ReportText::kAllocFailureText);
    return -1;
  }
}

void CHoardex::FindDamagedGuards(std::vector<GuardFinding>& out) {
  ScopedLock whole(allocations_);
  allocations_.ForEach([this, &out](const AllocationRecord& record) {
    GuardFinding finding;
    if (!InspectGuards(record, finding)) return;
    // Without memory to note it a block stays as it is, to be found again.
    try {
      out.push_back(finding);
    } catch (const std::bad_alloc&) {
      return;
    }
    MendGuards(record);
  });
}

void CHoardex::FindWrittenAfterFree(std::vector<QuarantineFinding>& out) {
  quarantine_->ForEach([this, &out](const QuarantinedBlock& entry) {
    const uint32_t changed = CountWrittenAfterFree(entry);
    if (changed == 0) return;
    try {
      out.push_back({entry, changed});
    } catch (const std::bad_alloc&) {
      return;
    }
    MendQuarantined(entry);
  });
}

int32_t CHoardex::CheckHeap() {
  if (provenance_ == nullptr) return 0;
  // Each part is decided under its lock and written after: the memory the lines would
  // read may be given back by the calls that writing them makes.
  std::vector<GuardFinding> guards;
  std::vector<QuarantineFinding> quarantined;
  if (guardSize_ != 0) FindDamagedGuards(guards);
  if (quarantine_ != nullptr) FindWrittenAfterFree(quarantined);
  for (const GuardFinding& finding : guards) ReportGuards(finding, ReportText::kFoundByCheck, true);
  for (const QuarantineFinding& finding : quarantined) {
    ReportQuarantined(finding, ReportText::kFoundByCheck);
  }
  return static_cast<int32_t>(guards.size() + quarantined.size());
}

}  // namespace Kavro
