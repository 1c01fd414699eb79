// The heap profile (profile=1): per stack, allocations, bytes allocated, the blocks and
// bytes live now, the bytes live at the heap's peak and the temporary allocations; the
// instance's totals; and memory over time per creator (creator_series.h). Counted on
// the allocator's own calls, with no file I/O there: the profile is written at the final
// release, by ReportStatistics and after a checkpoint report.
//
// The peak: the exact highest total of live bytes is kept, and the live bytes of every
// stack are copied (a snapshot) each time the total passes the last snapshot's total by
// a 64th of it (64 bytes at least). Every total since stays below the next threshold,
// so the snapshot's total is within 1/64 (about 1.6%) of the true peak, and the copies,
// one walk of the stacks each, grow only with the logarithm of the peak.
//
// Every figure sits under one leaf lock of the profile's, taken once a call: a call
// pays one lock, and threads meet on it as they would on a profiler's one pipe. Nothing
// outside the module is called, and no clock read, while it is held.
//
// A temporary allocation is one freed before the thread that frees it allocated again,
// as heaptrack counts them (last_allocations.h). With sample=N only one allocation in N has a
// stack: the stacks' figures count each such block N times, and are estimates; the totals and the
// series count every block.
#pragma once

#include <stdint.h>

#include <chrono>
#include <vector>

#include "allocator/hoardex_options.h"
#include "allocator/report_lines.h"
#include "creator_series.h"
#include "diagnostic.h"
#include "last_allocations.h"
#include "spin_lock.h"
#include "stack_figures.h"
#include "thread_annotations.h"

namespace Kavro {

class NumbersAndStacks;

// The stacks listed by each figure; the others are summed on one line.
constexpr size_t kProfileStacksPerFigure = 256;

class HeapProfile final : public Diagnostic {
 public:
  HeapProfile(const HoardexOptions& options, NumbersAndStacks& numbers, ReportLines& lines);

  void OnAlloc(const BlockSideData& side) override;
  void OnFreed(const FreedBlock& freed) override;
  void OnFinal() override;

  // The profile's lines, between separators; `at` says when (ReportText::kProfileAt...).
  void Write(const char* at);

 private:
  // The instance's figures at one moment.
  struct Moment {
    uint64_t calls;
    uint64_t ms;
    uint64_t blocks;
    uint64_t bytes;
  };
  struct Totals {
    Moment now;
    uint64_t allocations;
    uint64_t allocated;
    uint64_t temporary;
    uint64_t peak;
  };

  uint64_t Milliseconds() const;
  // Counts a call in the totals and the stack's figures; takes a snapshot of the peak
  // when the total of live bytes passed its threshold.
  void CountAlloc(const BlockSideData& side) KAVRO_REQUIRES(lock_);
  void CountFree(const BlockSideData& side, bool temporary) KAVRO_REQUIRES(lock_);
  // Counts a call (`added`: an Alloc, else a Free), and in the creator's series; the time
  // of a point or snapshot it took is set once the lock is left.
  void Count(CreatorSeriesTable::Entry& entry, const BlockSideData& side, bool added);

  const uint64_t weight_;  // the sample interval
  NumbersAndStacks& numbers_;
  ReportLines& lines_;
  const std::chrono::steady_clock::time_point start_;
  // Claimed without the lock; each entry's figures are under it.
  CreatorSeriesTable series_;

  mutable SpinLock lock_;
  StackFigureTable stacks_ KAVRO_GUARDED_BY(lock_);
  Totals totals_ KAVRO_GUARDED_BY(lock_) = {};
  uint64_t nextSnapshot_ KAVRO_GUARDED_BY(lock_) = 1;
  Moment peakMoment_ KAVRO_GUARDED_BY(lock_) = {};
  LastAllocations last_ KAVRO_GUARDED_BY(lock_);
};

}  // namespace Kavro
