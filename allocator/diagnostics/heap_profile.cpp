/*
 * Counts each recorded Alloc and Free per stack, per creator and for the whole instance, and
 * writes the result as one group of lines. OnAlloc and OnFreed both go through Count, which
 * updates the figures in one hold of lock_ and takes it again only to set the time of a series
 * point or peak snapshot. A time of UINT64_MAX in peakMoment_ marks a snapshot still waiting for
 * it. Write copies the figures under the lock, then ranks, sums and prints the copies.
 */
#include "heap_profile.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "critical_section.h"
#include "decimal_text.h"
#include "log/report_texts.h"
#include "numbers_and_stacks.h"
#include "platform.h"

namespace Kavro {
namespace {

using ReportText::kLeakSeparator;

using StackRow = std::pair<uint32_t, StackFigures>;

// The figures a stack can stand out by.
constexpr uint64_t StackFigures::*kRankedFigures[] = {
    &StackFigures::allocations, &StackFigures::allocated, &StackFigures::bytes, &StackFigures::peak,
    &StackFigures::temporary};

// Moves the stacks to list to the front, most bytes at the peak first: the union of the
// first kProfileStacksPerFigure by each ranked figure. Returns how many.
size_t ChooseListed(std::vector<StackRow>& rows) {
  // With 256 stacks or fewer, every row starts out listed and the ranking is skipped; with fewer,
  // the position given to nth_element would lie past the end.
  std::vector<bool> listed(rows.size(), rows.size() <= kProfileStacksPerFigure);
  if (rows.size() > kProfileStacksPerFigure) {
    std::vector<size_t> order(rows.size());
    for (const auto figure : kRankedFigures) {
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // Only a partition is needed here: the 256 largest come first, in no particular order. Over
      // the five figures the union holds between 256 stacks, when all rankings agree, and 1280,
      // when none overlap.
      std::nth_element(order.begin(), order.begin() + kProfileStacksPerFigure, order.end(),
                       [&rows, figure](size_t a, size_t b) {
                         return rows[a].second.*figure > rows[b].second.*figure;
                       });
      for (size_t i = 0; i < kProfileStacksPerFigure; ++i) listed[order[i]] = true;
    }
  }
  std::vector<StackRow> front;
  std::vector<StackRow> back;
  for (size_t i = 0; i < rows.size(); ++i) (listed[i] ? front : back).push_back(rows[i]);
  // The stack's number settles the remaining ties, so equal figures still list in a fixed order.
  std::sort(front.begin(), front.end(), [](const StackRow& a, const StackRow& b) {
    if (a.second.peak != b.second.peak) return a.second.peak > b.second.peak;
    if (a.second.allocated != b.second.allocated) return a.second.allocated > b.second.allocated;
    return a.first < b.first;
  });
  const size_t count = front.size();
  // The unlisted rows are kept behind the listed ones, because the caller sums everything from the
  // returned count onwards.
  front.insert(front.end(), back.begin(), back.end());
  rows.swap(front);
  return count;
}

}  // namespace

HeapProfile::HeapProfile(const HoardexOptions& options, NumbersAndStacks& numbers,
                         ReportLines& lines)
    : weight_(options.sample),
      numbers_(numbers),
      lines_(lines),
      start_(std::chrono::steady_clock::now()) {}

uint64_t HeapProfile::Milliseconds() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start_)
                                   .count());
}

void HeapProfile::CountAlloc(const BlockSideData& side) {
  if (side.stackId != kNoStack) stacks_.OnAlloc(side.stackId, side.size, weight_);
  Moment& now = totals_.now;
  ++now.calls;
  ++now.blocks;
  now.bytes += side.size;
  ++totals_.allocations;
  totals_.allocated += side.size;
  if (now.bytes > totals_.peak) totals_.peak = now.bytes;
  if (now.bytes < nextSnapshot_) return;
  // The step is 64 bytes until the total reaches 4160, then a 64th of it. The threshold starts at
  // 1, so a first block of 100 bytes takes a snapshot and sets the next at 164; at 6400 bytes the
  // next is 6500.
  nextSnapshot_ = now.bytes + std::max<uint64_t>(now.bytes / 64, 64);
  // The block was added to its stack above, so the snapshot includes the allocation that passed
  // the threshold.
  stacks_.TakePeak();
  peakMoment_ = now;
  // Its time is set once the lock is left: UINT64_MAX until then.
  peakMoment_.ms = UINT64_MAX;
}

void HeapProfile::CountFree(const BlockSideData& side, bool temporary) {
  if (side.stackId != kNoStack) stacks_.OnFree(side.stackId, side.size, weight_, temporary);
  Moment& now = totals_.now;
  ++now.calls;
  --now.blocks;
  // The size comes from the freed block's side data, the same value CountAlloc added, so the
  // unsigned totals return to what they were before the block.
  now.bytes -= side.size;
  if (temporary) ++totals_.temporary;
}

void HeapProfile::Count(CreatorSeriesTable::Entry& entry, const BlockSideData& side, bool added) {
  const uintptr_t thread = KavroCurrentThreadToken();
  uint64_t calls;
  size_t taken = SIZE_MAX;
  bool snapshotTaken;
  {
    ScopedLock guard(lock_);
    if (added) {
      last_.OnAlloc(thread, side.number);
      CountAlloc(side);
    } else {
      // If a thread allocates blocks 7 and 8, then frees 7 and 8, only 8 is temporary: the
      // allocation of 8 had replaced 7 as the thread's last.
      CountFree(side, last_.OnFree(thread, side.number));
    }
    calls = totals_.now.calls;
    // Also true when another thread's snapshot still waits for its time. Whichever call gets the
    // lock back first sets it, and the test at the end keeps a time already set.
    snapshotTaken = peakMoment_.ms == UINT64_MAX;
    // The series count stands left of the && because it has to run on every call, whether or not a
    // snapshot is waiting.
    if (!CreatorSeriesTable::Count(entry, side.size, added, calls, taken) && !snapshotTaken) {
      return;
    }
  }
  const uint64_t ms = Milliseconds();
  ScopedLock guard(lock_);
  CreatorSeriesTable::SetTime(entry, taken, calls, ms);
  if (peakMoment_.ms == UINT64_MAX) peakMoment_.ms = ms;
}

// Runs before Alloc returns the block, so its caller cannot free it before it has been counted.
void HeapProfile::OnAlloc(const BlockSideData& side) {
  Count(series_.EntryOf(side.creatorId), side, true);
}

void HeapProfile::OnFreed(const FreedBlock& freed) {
  Count(series_.EntryOf(freed.side.creatorId), freed.side, false);
}

void HeapProfile::OnFinal() { Write(ReportText::kProfileAtFinal); }

void HeapProfile::Write(const char* at) {
  try {
    // Copied under the locks, written after them: the lines may call out of the module.
    Totals totals;
    Moment peak;
    std::vector<StackRow> rows;
    std::vector<CreatorSeries> series;
    {
      // One hold of the lock covers all the copies, so the totals, stacks and series describe the
      // same moment.
      ScopedLock guard(lock_);
      totals = totals_;
      peak = peakMoment_;
      stacks_.Copy(rows);
      series_.Copy(series);
    }
    // Counting a call never sets this time; it is filled in only on the copy.
    totals.now.ms = Milliseconds();
    // A snapshot whose time its call has still to set.
    if (peak.ms == UINT64_MAX) peak.ms = totals.now.ms;
    const size_t listed = ChooseListed(rows);
    StackFigures others{};
    for (size_t i = listed; i < rows.size(); ++i) {
      // The peaks can be added up because each is a stack's live bytes at the same snapshot, not
      // at a maximum of its own.
      for (const auto figure : kRankedFigures) others.*figure += rows[i].second.*figure;
      // Live blocks are not a ranked figure, so the loop above does not sum them.
      others.blocks += rows[i].second.blocks;
    }
    ReportNotes notes;
    // Reserved before the first line goes out, so that adding the listed stacks below needs no
    // more memory.
    notes.stacks.reserve(listed);

    lines_.Write("%s", kLeakSeparator);
    lines_.Write(ReportText::kProfileHeadingFormat, static_cast<int>(listed));
    const Moment& now = totals.now;
    // Each Decimal temporary lives until the end of the full statement, so its digits stay valid
    // for the whole call.
    lines_.Write(ReportText::kProfileTotalsFormat, at, static_cast<unsigned>(weight_),
                 weight_ > 1 ? ReportText::kCountsEstimate : ReportText::kCountsExact,
                 Decimal(now.calls).digits, Decimal(now.ms).digits, Decimal(now.blocks).digits,
                 Decimal(now.bytes).digits, Decimal(totals.allocations).digits,
                 Decimal(totals.allocated).digits, Decimal(totals.temporary).digits,
                 Decimal(totals.peak).digits);
    lines_.Write(ReportText::kProfilePeakFormat, Decimal(peak.calls).digits,
                 Decimal(peak.ms).digits, Decimal(peak.blocks).digits, Decimal(peak.bytes).digits);
    // `first` is the stack's number on a listed row, but the count of stacks summed on the line
    // for the others.
    const auto figures = [this](const char* format, uint32_t first, const StackFigures& f) {
      lines_.Write(format, static_cast<unsigned>(first), Decimal(f.allocations).digits,
                   Decimal(f.allocated).digits, Decimal(f.blocks).digits, Decimal(f.bytes).digits,
                   Decimal(f.peak).digits, Decimal(f.temporary).digits);
    };
    for (size_t i = 0; i < listed; ++i) {
      figures(ReportText::kProfileStackFormat, rows[i].first, rows[i].second);
      notes.stacks.push_back(rows[i].first);
    }
    if (listed < rows.size()) {
      figures(ReportText::kProfileOtherFormat, static_cast<uint32_t>(rows.size() - listed), others);
    }
    for (const CreatorSeries& creator : series) {
      lines_.Write(ReportText::kSeriesFormat, static_cast<unsigned>(creator.creatorId),
                   static_cast<unsigned>(creator.points.size()), Decimal(creator.interval).digits,
                   Decimal(creator.blocks).digits, Decimal(creator.bytes).digits);
      for (const SeriesPoint& point : creator.points) {
        lines_.Write(ReportText::kSeriesPointFormat, Decimal(point.calls).digits,
                     Decimal(point.ms).digits, Decimal(point.blocks).digits,
                     Decimal(point.bytes).digits);
      }
    }
    numbers_.WriteUsedStacks(notes);
    lines_.Write("%s", kLeakSeparator);
  } catch (const std::exception&) {
    // Lines already written stay, and this one follows them; the exception goes no further, so the
    // final release can continue.
    lines_.Write("%s", ReportText::kAllocFailureText);
  }
}

}  // namespace Kavro
