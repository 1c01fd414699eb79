// The seam between the tracked allocator and its diagnostics: each opt-in feature is a
// Diagnostic that implements the hooks it needs. The registration point
// (feature_registry.cpp) turns the settings into the ordered list of features, and
// Diagnostics (diagnostics.h) calls each hook on the features that implement it, in the
// list's order.
//
// The rule on locks, for every hook: nothing calls out of the allocator under a shard
// lock. No hook is called with a shard lock or the quarantine's lock held. A hook that
// takes one (OnCheck's inspection holds the whole map) or a lock of its own (a leaf,
// after the allocator lock and before the log lock) writes no line and calls nothing
// outside the module until it has left it: OnCheck hands back its lines, written once
// every lock is left. A line written from a hook may reach a listener that calls Alloc
// and Free, on this thread or another: a hook reads no block memory that such a call
// could give back. The leak report is the one exception, as the report of one recursive
// lock: its lines, OnLeakRecord's among them, are written with the whole map held, and a
// block freed meanwhile stays allocated (Diagnostics keeps it).
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "allocator/allocation_map.h"
#include "block_layout.h"
#include "quarantine_ring.h"

namespace Kavro {

// A block whose record has just gone, with its side data: it is the freeing call's own
// until it is given back.
struct FreedBlock {
  AllocationRecord record;
  BlockSideData side;  // all zero without side data but creator and size
};

// A refused free: what is known of the pointer. `held` is set when a feature still
// holds the block, freed before, and fills in `history`.
struct RefusedFree {
  const void* block;
  bool held;
  QuarantinedBlock history;
};

// What the records of one report name, for the report's end.
struct ReportNotes {
  std::vector<uint32_t> stacks;
  bool stacksLost = false;  // no memory to note one: the end lists every stack kept
};

// The lines of one finding of a check, to be written once every lock is left.
using DeferredLines = std::function<void()>;

class Diagnostic {
 public:
  virtual ~Diagnostic() = default;

  // Alloc, in this order: before the block's memory is obtained, the side data to give
  // it; once the memory is set out, before its record is made; once it is recorded.
  virtual void OnBegin(BlockSideData&) {}
  virtual void OnMade(unsigned char* /*block*/, uint32_t /*size*/) {}
  virtual void OnAlloc(const BlockSideData&) {}

  // Free of a recorded block, in this order: once its record has gone; then, unless the
  // final report has begun (the block then stays allocated), before it goes back to the
  // free store: true when the feature keeps it, and no later feature is asked.
  virtual void OnFreed(const FreedBlock&) {}
  virtual bool OnRelease(const FreedBlock&) { return false; }

  // Free of a pointer that is no recorded block, after the refusal's line: first each
  // feature may say that it holds the block (true: no later feature is asked), then
  // every feature sees the refusal.
  virtual bool FindHeld(const void* /*block*/, QuarantinedBlock& /*history*/) { return false; }
  virtual void OnRefused(const RefusedFree&) {}

  // At the end of every Free, and of every Alloc that gave a block.
  virtual void AfterCall() {}

  // The leak report: after each record's line (REQUIRES: the whole map held), and
  // before its closing separator.
  virtual void OnLeakRecord(const AllocationRecord&, ReportNotes&) {}
  virtual void OnReportEnd(ReportNotes&) {}

  // CheckHeap: inspects under the feature's locks, mends what it finds there, and adds
  // the lines of each finding to `out`; a finding left out for want of memory stays
  // unmended, to be found again.
  virtual void OnCheck(std::vector<DeferredLines>& /*out*/) {}

  // The final release, before the leak report.
  virtual void OnFinal() {}
};

}  // namespace Kavro
