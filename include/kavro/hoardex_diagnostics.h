// The live view of the tracked allocator: marks, reports of the blocks made since a
// mark, statistics per creator and a check of the heap's integrity, while the module
// runs. A host gets it from the named export GetHoardexDiagnostics (not one of the
// seven ordinals), which returns the module's current allocator, or null when there is
// none (before its first request, and once its final release has begun). The pointer
// is valid while that allocator lives. Its calls are thiscall, as every slot of the
// framework's interfaces; every call may come from any thread.
#pragma once

#include <stdint.h>

#include "calling_convention.h"
#include "export.h"

namespace Kavro {

// What GetCreatorStatistics fills in. Every field is 64 bits wide, so that the layout
// is the same under every compiler of the platform.
struct HoardexCreatorStatistics {
  uint64_t blocks;  // live blocks now
  uint64_t bytes;   // their bytes
  // With stats=1 only, else 0: the most bytes live at once, the allocations made and
  // their bytes, and the frees refused for blocks of this creator (freed twice).
  uint64_t peakBytes;
  uint64_t allocations;
  uint64_t allocatedBytes;
  uint64_t refusedFrees;
};

// GetCreatorStatistics' results.
constexpr int32_t kHoardexNoStatistics = 0;       // `out` is null
constexpr int32_t kHoardexCurrentStatistics = 1;  // blocks and bytes; the rest 0
constexpr int32_t kHoardexFullStatistics = 2;     // every field (stats=1)

class IHoardexDiagnostics {
 public:
  // Slot 0: a mark of this moment. Whatever is set, the blocks allocated after it are
  // those ReportSince(mark) lists. 0 only when no memory is left for the mark.
  virtual uint32_t Checkpoint() = 0;
  // Slot 1: writes the blocks allocated since `mark` that are still live into the log,
  // in the leak report's format under its own count line, so that it is never taken
  // for the final report. Returns their number; -1 for a mark it never gave.
  virtual int32_t ReportSince(uint32_t mark) = 0;
  // Slot 2: fills `out` with what `creatorId` holds (see HoardexCreatorStatistics).
  virtual int32_t GetCreatorStatistics(uint32_t creatorId, HoardexCreatorStatistics* out) = 0;
  // Slot 3: writes a table of every creator with live blocks (with stats=1, every
  // creator seen) into the log. Returns the number of creators.
  virtual int32_t ReportStatistics() = 0;
  // Slot 4: checks the guards of every live block and the blocks held back after
  // their free, now, and reports each damaged one. Returns their number; 0 also when
  // neither guards nor a quarantine is set.
  virtual int32_t CheckHeap() = 0;

 protected:
  ~IHoardexDiagnostics() = default;
};

}  // namespace Kavro

extern "C" {
// The module's current allocator as its diagnostics interface, or null.
KAVRO_EXPORT Kavro::IHoardexDiagnostics* KAVRO_CDECL GetHoardexDiagnostics() noexcept;
}

namespace Kavro {
using GetHoardexDiagnosticsFn = IHoardexDiagnostics*(KAVRO_CDECL*)();
}  // namespace Kavro
