/*
 * Count keeps a creator's live totals and, once per interval, appends a point with its time still
 * 0; SetTime fills that in later, and Copy hands out every series. The index Count gives in
 * `taken`, together with the same `calls` value, ties a SetTime call to its point.
 */
#include "creator_series.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Kavro {

static_assert(CreatorSeriesTable::kPoints % 2 == 0, "a full series merges in pairs");

CreatorSeriesTable::Entry& CreatorSeriesTable::EntryOf(uint32_t creatorId) {
  return entries_.EntryOf(
      creatorId, [](Entry& entry) { entry.points.reset(new (std::nothrow) SeriesPoint[kPoints]); });
}

bool CreatorSeriesTable::Count(Entry& entry, uint32_t size, bool added, uint64_t calls,
                               size_t& taken) {
  if (added) {
    ++entry.blocks;
    entry.bytes += size;
  } else {
    --entry.blocks;
    entry.bytes -= size;
  }
  // Without memory for points, the live totals above are still kept.
  if (entry.points == nullptr || ++entry.sincePoint < entry.interval) return false;
  entry.sincePoint = 0;
  SeriesPoint* const points = entry.points.get();
  if (entry.count == kPoints) {
    // Full: each pair keeps its point of more bytes, so that a peak is never merged away.
    for (size_t i = 0; i < kPoints / 2; ++i) {
      const SeriesPoint& first = points[2 * i];
      const SeriesPoint& second = points[2 * i + 1];
      // Index i is never beyond 2 * i, so no pair is overwritten before it is read.
      points[i] = first.bytes > second.bytes ? first : second;
    }
    // The first merge turns 256 points at interval 1 into 128 at interval 2; the new point then
    // goes to index 128.
    entry.count = kPoints / 2;
    entry.interval *= 2;
  }
  taken = entry.count++;
  points[taken] = {calls, 0, entry.blocks, entry.bytes};
  return true;
}

void CreatorSeriesTable::SetTime(Entry& entry, size_t taken, uint64_t calls, uint64_t ms) {
  // A merge may have left another point at this index, or none, so `calls` must match too.
  if (taken < entry.count && entry.points[taken].calls == calls) entry.points[taken].ms = ms;
}

void CreatorSeriesTable::Copy(std::vector<CreatorSeries>& out) const {
  entries_.ForEach([&out](uint32_t creatorId, const Entry& entry) {
    CreatorSeries series{creatorId, 0, 0, 0, {}};
    series.points.reserve(kPoints);
    series.interval = entry.interval;
    series.blocks = entry.blocks;
    series.bytes = entry.bytes;
    if (entry.points != nullptr) {
      series.points.assign(entry.points.get(), entry.points.get() + entry.count);
    }
    out.push_back(std::move(series));
  });
  std::sort(out.begin(), out.end(), [](const CreatorSeries& a, const CreatorSeries& b) {
    return a.creatorId < b.creatorId;
  });
}

}  // namespace Kavro
