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
// A temporary allocation is one freed before the thread that frees it allocated again,
// as heaptrack counts them. With sample=N only one allocation in N has a stack: the
// stacks' figures count each such block N times, and are estimates; the totals and the
// series count every block.
#pragma once

#include <stdint.h>

#include <chrono>
#include <vector>

#include "allocator/hoardex_options.h"
#include "allocator/report_lines.h"
#include "creator_series.h"
#include "diagnostic.h"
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
  // Counts a call in the totals; true when the total of live bytes passed the snapshot's
  // threshold, with the moment of the snapshot due and its generation.
  bool CountCall(uint32_t size, bool added, bool temporary, Moment& due, uint64_t& generation,
                 uint64_t& calls);
  void TakeSnapshot(Moment due, uint64_t generation);

  const uint64_t weight_;  // the sample interval
  NumbersAndStacks& numbers_;
  ReportLines& lines_;
  const std::chrono::steady_clock::time_point start_;
  StackFigureTable stacks_;
  CreatorSeriesTable series_;

  mutable SpinLock totalsLock_;
  Totals totals_ KAVRO_GUARDED_BY(totalsLock_) = {};
  uint64_t nextSnapshot_ KAVRO_GUARDED_BY(totalsLock_) = 1;
  uint64_t snapshotsDue_ KAVRO_GUARDED_BY(totalsLock_) = 0;

  // Taken before the stacks' shards: one snapshot at a time, the latest due kept.
  mutable SpinLock snapshotLock_;
  uint64_t snapshotGeneration_ KAVRO_GUARDED_BY(snapshotLock_) = 0;
  Moment peakMoment_ KAVRO_GUARDED_BY(snapshotLock_) = {};
};

}  // namespace Kavro
