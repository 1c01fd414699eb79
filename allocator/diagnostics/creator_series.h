// Memory over time per creator, for the heap profile: each creator's live blocks and
// bytes, and a series of points of them taken on its own calls, one every `interval`
// calls. A full series merges neighbouring points pairwise and doubles its interval, so
// that a run of any length keeps between half and all of kPoints points, and its memory
// is fixed when the creator is first seen. No thread of its own and no clock read under
// a lock: a point's time is set once its entry's lock is left.
//
// A fixed table of creators (creator_slots.h), each entry with a leaf lock of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "creator_slots.h"
#include "spin_lock.h"
#include "thread_annotations.h"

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

  // A call of the creator that changed its live figures by one block of `size` bytes
  // (`added`: an Alloc, else a Free), at `calls` on the instance's clock; `now()` gives
  // the milliseconds of a point taken.
  template <typename Now>
  void OnCall(uint32_t creatorId, uint32_t size, bool added, uint64_t calls, Now now) {
    Entry& entry = EntryOf(creatorId);
    size_t taken;
    if (!Count(entry, size, added, calls, taken)) return;
    SetTime(entry, taken, calls, now());
  }

  // Every creator's series, in ascending creator ID; throws std::bad_alloc.
  void Copy(std::vector<CreatorSeries>& out) const;

 private:
  struct Entry {
    std::unique_ptr<SeriesPoint[]> points;  // set when claimed; null without memory for them
    mutable SpinLock lock;
    uint64_t blocks KAVRO_GUARDED_BY(lock) = 0;
    uint64_t bytes KAVRO_GUARDED_BY(lock) = 0;
    uint64_t interval KAVRO_GUARDED_BY(lock) = 1;
    uint64_t sincePoint KAVRO_GUARDED_BY(lock) = 0;
    size_t count KAVRO_GUARDED_BY(lock) = 0;
  };

  Entry& EntryOf(uint32_t creatorId);
  // Counts the call; true when it took a point, at index `taken`.
  static bool Count(Entry& entry, uint32_t size, bool added, uint64_t calls, size_t& taken);
  // The point taken at `calls` gets its time, unless a merge has moved it meanwhile.
  static void SetTime(Entry& entry, size_t taken, uint64_t calls, uint64_t ms);

  CreatorSlots<Entry, kCapacity> entries_;
};

}  // namespace Kavro
