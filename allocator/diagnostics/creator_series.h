// Memory over time per creator, for the heap profile: each creator's live blocks and
// bytes, and a series of points of them taken on its own calls, one every `interval`
// calls. A full series merges neighbouring points pairwise and doubles its interval, so
// that a run of any length keeps between half and all of kPoints points, and its memory
// is fixed when the creator is first seen. No thread of its own. The table of creators
// (creator_slots.h) has no lock of its own: the profile holds its lock around every call
// but claiming a creator's entry, and reads no clock under it (a point's time is set
// afterwards, SetTime).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "creator_slots.h"

namespace Kavro {

struct SeriesPoint {
  uint64_t calls;  // the instance's clock of calls
  uint64_t ms;     // milliseconds since the instance was built
  uint64_t blocks;
  uint64_t bytes;
};

// One creator's series as the profile writes it.
struct CreatorSeries {
  uint32_t creatorId;
  uint64_t interval;
  uint64_t blocks;
  uint64_t bytes;
  std::vector<SeriesPoint> points;
};

class CreatorSeriesTable {
 public:
  static constexpr size_t kCapacity = 1024;
  static constexpr size_t kPoints = 256;

  CreatorSeriesTable() = default;
  CreatorSeriesTable(const CreatorSeriesTable&) = delete;
  CreatorSeriesTable& operator=(const CreatorSeriesTable&) = delete;

  // Where a creator's figures are kept; claimed, with its points, when new. Needs no
  // lock.
  struct Entry;
  Entry& EntryOf(uint32_t creatorId);

  // A call of the creator that changed its live figures by one block of `size` bytes
  // (`added`: an Alloc, else a Free), at `calls` on the instance's clock. True when it
  // took a point, at index `taken`, whose time is then to be set.
  static bool Count(Entry& entry, uint32_t size, bool added, uint64_t calls, size_t& taken);
  // The point taken at `calls` gets its time, unless a merge has moved it meanwhile.
  static void SetTime(Entry& entry, size_t taken, uint64_t calls, uint64_t ms);

  // Every creator's series, in ascending creator ID; throws std::bad_alloc.
  void Copy(std::vector<CreatorSeries>& out) const;

  struct Entry {
    std::unique_ptr<SeriesPoint[]> points;  // set when claimed; null without memory for them
    uint64_t blocks = 0;
    uint64_t bytes = 0;
    uint64_t interval = 1;
    uint64_t sincePoint = 0;
    size_t count = 0;
  };

 private:
  CreatorSlots<Entry, kCapacity> entries_;
};

}  // namespace Kavro
