// Statistics per creator (stats=1): peaks and totals counted at every Alloc and Free,
// and the refused frees, for GetCreatorStatistics and ReportStatistics.
#pragma once

#include "creator_statistics.h"
#include "diagnostic.h"

namespace Kavro {

class Statistics final : public Diagnostic {
 public:
  void OnAlloc(const BlockSideData& side) override { table_.OnAlloc(side.creatorId, side.size); }
  // Counted before the block goes back, so that a block made next in its memory, on any
  // thread, is counted after it: a peak never holds both.
  void OnFreed(const FreedBlock& freed) override {
    table_.OnFree(freed.record.creatorId, freed.record.size);
  }
  void OnRefused(const RefusedFree& refusal) override {
    if (refusal.held) {
      table_.OnRefusedFree(refusal.history.creatorId);
    } else {
      table_.OnRefusedUnknown();
    }
  }

  CreatorStatistics& table() { return table_; }

 private:
  CreatorStatistics table_;
};

}  // namespace Kavro
