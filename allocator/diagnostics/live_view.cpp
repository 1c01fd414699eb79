/*
 * Answers questions about the blocks live now, from the diagnostics' own data where a feature
 * keeps it and otherwise from a walk of the allocation map. Checkpoint gives a mark, and
 * ReportSince hands it to CollectSince, which copies the matching records while the map is held;
 * sorting and writing come after the release. The statistics calls choose between the table and a
 * walk in the same way. Where both locks are needed, the map's is taken first and marksLock_
 * second.
 */
#include "live_view.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "context/debug_message.h"
#include "decimal_text.h"
#include "heap_profile.h"
#include "log/report_texts.h"
#include "numbers_and_stacks.h"
#include "statistics.h"

namespace Kavro {
namespace {

using ReportText::kCheckpointFormat;
using ReportText::kFullStatisticsLineFormat;
using ReportText::kLeakSeparator;
using ReportText::kRecordFormat;
using ReportText::kStatisticsFormat;
using ReportText::kStatisticsLineFormat;
using ReportText::kUnknownRefusedFormat;

// Compares the addresses as integers, since the language leaves the order of pointers to unrelated
// objects unspecified.
bool LowerAddress(const AllocationRecord& a, const AllocationRecord& b) {
  return reinterpret_cast<uintptr_t>(a.block) < reinterpret_cast<uintptr_t>(b.block);
}

}  // namespace

// Returns a mark for ReportSince, or 0 when memory ran out, a value CollectSince refuses as a
// mark. Without numbers each mark keeps one word per live block for as long as this object lives.
uint32_t LiveView::Checkpoint() {
  const NumbersAndStacks* const numbers =
      diagnostics_ != nullptr ? diagnostics_->numbers() : nullptr;
  if (numbers != nullptr) return numbers->NextNumber();
  try {
    std::vector<uintptr_t> live;
    {
      ScopedLock whole(tracked_.map());
      live.reserve(tracked_.map().Count());
      tracked_.map().ForEach([&live](const AllocationRecord& record) {
        live.push_back(reinterpret_cast<uintptr_t>(record.block));
      });
    }
    // CollectSince searches the snapshot by halves, so it must be sorted before it is stored.
    std::sort(live.begin(), live.end());
    ScopedLock guard(marksLock_);
    snapshots_.push_back(std::move(live));
    // The size after the push is the mark, so the first snapshot is mark 1 and sits at index 0. It
    // has to be read under the same lock as the push, or another thread's snapshot could be
    // counted in.
    return static_cast<uint32_t>(snapshots_.size());
  } catch (const std::exception&) {
    return 0;
  }
}

// Appends to `out` and leaves what is there. True with nothing added means that no live block is
// newer than the mark. The map stays held throughout, so no listed block can be freed while its
// side data is read.
bool LiveView::CollectSince(uint32_t mark, std::vector<ListedRecord>& out) {
  const NumbersAndStacks* const numbers =
      diagnostics_ != nullptr ? diagnostics_->numbers() : nullptr;
  if (numbers != nullptr) {
    // A mark equal to the next number is valid and matches nothing yet. With mark 7, a block
    // numbered 7 is listed and one numbered 6 is not.
    if (mark == 0 || mark > numbers->NextNumber()) return false;
    const BlockLayout& layout = diagnostics_->layout();
    tracked_.map().ForEach([&layout, mark, &out](const AllocationRecord& record) {
      const BlockSideData side = layout.SideDataOf(record.block);
      if (side.number >= mark) out.push_back({record, side.number, side.stackId});
    });
  } else {
    ScopedLock guard(marksLock_);
    if (mark == 0 || mark > snapshots_.size()) return false;
    const std::vector<uintptr_t>& before = snapshots_[mark - 1];
    tracked_.map().ForEach([&before, &out](const AllocationRecord& record) {
      // Decides by address alone: an address found in the snapshot counts as live before the mark.
      if (!std::binary_search(before.begin(), before.end(),
                              reinterpret_cast<uintptr_t>(record.block))) {
        out.push_back({record, 0, kNoStack});
      }
    });
  }
  return true;
}

// Returns how many blocks were listed, or -1. A mark that was never given writes nothing, while an
// exception writes the failure text, possibly after some of the lines.
int32_t LiveView::ReportSince(uint32_t mark) {
  try {
    std::vector<ListedRecord> since;
    {
      // Decided under the locks, written after them: a call out of the module that the
      // lines make may then take any lock, and free any block listed.
      ScopedLock whole(tracked_.map());
      if (!CollectSince(mark, since)) return -1;
    }
    std::sort(since.begin(), since.end(), [](const ListedRecord& a, const ListedRecord& b) {
      return LowerAddress(a.record, b.record);
    });
    NumbersAndStacks* const numbers = diagnostics_ != nullptr ? diagnostics_->numbers() : nullptr;
    lines_.Write("%s", kLeakSeparator);
    lines_.Write(kCheckpointFormat, mark, static_cast<int>(since.size()));
    ReportNotes notes;
    // A listed block may be freed by now, so its address is only printed and never followed;
    // number and stack come from the copies CollectSince made.
    for (const ListedRecord& listed : since) {
      const AllocationRecord& record = listed.record;
      lines_.Write(kRecordFormat, record.creatorId, record.size,
                   FormatAddress(record.block, HexCase::kLower).digits);
      if (numbers != nullptr) numbers->WriteNumber(listed.number, listed.stackId, notes);
    }
    // The loop only noted the stack ids in `notes`; here each stack is written once, however many
    // blocks share it.
    if (numbers != nullptr) numbers->WriteUsedStacks(notes);
    lines_.Write("%s", kLeakSeparator);
    WriteProfile(ReportText::kProfileAtMark);
    return static_cast<int32_t>(since.size());
  } catch (const std::exception&) {
    lines_.Write("%s", ReportText::kAllocFailureText);
    return -1;
  }
}

// The result tells the caller which figures are filled in. In the walk only blocks and bytes are,
// so blocks of 16 and 48 bytes give 2 and 64 and the other fields stay zero, as does everything
// for a creator with no live block.
int32_t LiveView::GetCreatorStatistics(uint32_t creatorId, HoardexCreatorStatistics* out) {
  if (out == nullptr) return kHoardexNoStatistics;
  *out = HoardexCreatorStatistics{};
  Statistics* const statistics = diagnostics_ != nullptr ? diagnostics_->statistics() : nullptr;
  if (statistics != nullptr) {
    statistics->table().Read(creatorId, *out);
    return kHoardexFullStatistics;
  }
  ScopedLock whole(tracked_.map());
  tracked_.map().ForEach([creatorId, out](const AllocationRecord& record) {
    if (record.creatorId != creatorId) return;
    ++out->blocks;
    out->bytes += record.size;
  });
  return kHoardexCurrentStatistics;
}

int32_t LiveView::ReportStatistics() {
  try {
    std::vector<std::pair<uint32_t, HoardexCreatorStatistics>> rows;
    Statistics* const statistics = diagnostics_ != nullptr ? diagnostics_->statistics() : nullptr;
    if (statistics != nullptr) {
      statistics->table().ForEach(
          [&rows](uint32_t creatorId, const HoardexCreatorStatistics& figures) {
            rows.emplace_back(creatorId, figures);
          });
    } else {
      std::map<uint32_t, HoardexCreatorStatistics> byCreator;
      {
        ScopedLock whole(tracked_.map());
        tracked_.map().ForEach([&byCreator](const AllocationRecord& record) {
          // The first record of a creator inserts an entry with zeroed figures, so the additions
          // need no separate start.
          HoardexCreatorStatistics& figures = byCreator[record.creatorId];
          ++figures.blocks;
          figures.bytes += record.size;
        });
      }
      rows.assign(byCreator.begin(), byCreator.end());
    }
    // Most live bytes first; equal sums go by the lower creator id, which keeps the order the same
    // from run to run.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.second.bytes != b.second.bytes ? a.second.bytes > b.second.bytes : a.first < b.first;
    });
    lines_.Write("%s", kLeakSeparator);
    lines_.Write(kStatisticsFormat, static_cast<int>(rows.size()));
    for (const auto& [creatorId, figures] : rows) {
      // Tests the pointer that chose the source of the rows, since rows from a walk carry no peak,
      // allocation or refusal figures to print.
      if (statistics != nullptr) {
        lines_.Write(kFullStatisticsLineFormat, creatorId, Decimal(figures.blocks).digits,
                     Decimal(figures.bytes).digits, Decimal(figures.peakBytes).digits,
                     Decimal(figures.allocations).digits, Decimal(figures.allocatedBytes).digits,
                     Decimal(figures.refusedFrees).digits);
      } else {
        lines_.Write(kStatisticsLineFormat, creatorId, Decimal(figures.blocks).digits,
                     Decimal(figures.bytes).digits);
      }
    }
    if (statistics != nullptr) {
      lines_.Write(kUnknownRefusedFormat, Decimal(statistics->table().UnknownRefused()).digits);
    }
    lines_.Write("%s", kLeakSeparator);
    WriteProfile(ReportText::kProfileAtStatistics);
    return static_cast<int32_t>(rows.size());
  } catch (const std::exception&) {
    lines_.Write("%s", ReportText::kAllocFailureText);
    return -1;
  }
}

void LiveView::WriteProfile(const char* at) {
  HeapProfile* const profile = diagnostics_ != nullptr ? diagnostics_->profile() : nullptr;
  if (profile != nullptr) profile->Write(at);
}

// Without diagnostics attached there is nothing to check, and the result is 0.
int32_t LiveView::CheckHeap() {
  if (diagnostics_ == nullptr) return 0;
  return diagnostics_->Check();
}

}  // namespace Kavro
