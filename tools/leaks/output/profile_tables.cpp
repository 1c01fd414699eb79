/*
 * Adds up a profile's figures per stack into sorted rows, and words the values that the text and
 * the page share. The grouped tables go one way: look up each stack id, derive a name, sum the
 * figures in a map under that name, then sort the rows. The map yields names in order, and the
 * stable sorts keep that order where nothing else breaks a tie. Results are fresh vectors, but a
 * StackRow still points into the profile it came from.
 */
#include "profile_tables.h"

#include <algorithm>
#include <map>

#include "report_format.h"

namespace hoardex_leaks {
namespace {

constexpr uint32_t kSharedSeries = 0xffffffff;

// The name is also the grouping key, so stacks whose sites read the same are added together.
std::string SiteOf(uint32_t id, const ProfileStack* named) {
  return named != nullptr ? named->site : "stack " + std::to_string(id);
}

// The pointer refers to an entry of `stacks` and is good only as long as that entry; null means
// the id has no frames.
const ProfileStack* Find(const NamedStacks& stacks, uint32_t id) {
  const auto found = stacks.find(id);
  return found == stacks.end() ? nullptr : &found->second;
}

// Stacks 3 and 7 at one site, with 10 and 5 allocations, become one row with 15 allocations and 2
// stacks. The profile's `other` figures are not in these rows; only BinaryTotals adds them.
std::vector<SiteFigures> BySite(const NamedProfile& named) {
  std::map<std::string, SiteFigures> sites;
  for (const auto& [id, figures] : named.profile->stacks) {
    const ProfileStack* stack = Find(named.stacks, id);
    SiteFigures& site = sites[SiteOf(id, stack)];
    site.site = SiteOf(id, stack);
    if (stack != nullptr) site.binary = stack->binary;
    site.figures.Add(figures);
    ++site.stacks;
  }
  std::vector<SiteFigures> rows;
  rows.reserve(sites.size());
  for (auto& entry : sites) rows.push_back(std::move(entry.second));
  return rows;
}

// Most `key` first, then the site's name.
template <typename Key>
void SortBy(std::vector<SiteFigures>& rows, Key key) {
  // `key` picks the figure to compare. Names are unique among the rows sorted here, so the order
  // is fully determined.
  std::stable_sort(rows.begin(), rows.end(), [&](const SiteFigures& a, const SiteFigures& b) {
    if (key(a.figures) != key(b.figures)) return key(a.figures) > key(b.figures);
    return a.site < b.site;
  });
}

}  // namespace

std::vector<SiteFigures> SitesByAllocations(const NamedProfile& named) {
  std::vector<SiteFigures> rows = BySite(named);
  SortBy(rows, [](const StackFigures& f) { return f.allocations; });
  return rows;
}

std::vector<SiteFigures> SitesByTemporary(const NamedProfile& named) {
  std::vector<SiteFigures> rows = BySite(named);
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const SiteFigures& row) { return row.figures.temporary == 0; }),
             rows.end());
  SortBy(rows, [](const StackFigures& f) { return f.temporary; });
  return rows;
}

// One row per stack, not per site. `named` must outlive the rows, since they point to its stacks.
std::vector<StackRow> StacksAtPeak(const NamedProfile& named) {
  std::vector<StackRow> rows;
  for (const auto& [id, figures] : named.profile->stacks) {
    if (figures.peak > 0) rows.push_back({id, Find(named.stacks, id), figures});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const StackRow& a, const StackRow& b) {
    if (a.figures.peak != b.figures.peak) return a.figures.peak > b.figures.peak;
    return a.id < b.id;
  });
  return rows;
}

std::vector<SiteFigures> BinaryTotals(const NamedProfile& named) {
  std::map<std::string, SiteFigures> binaries;
  for (const auto& [id, figures] : named.profile->stacks) {
    const ProfileStack* stack = Find(named.stacks, id);
    // A stack without frames and one whose site has no binary share the same row.
    const std::string binary =
        stack == nullptr || stack->binary.empty() ? "no module" : stack->binary;
    SiteFigures& row = binaries[binary];
    row.site = row.binary = binary;
    row.figures.Add(figures);
    ++row.stacks;
  }
  std::vector<SiteFigures> rows;
  rows.reserve(binaries.size() + 1);
  for (auto& entry : binaries) rows.push_back(std::move(entry.second));
  SortBy(rows, [](const StackFigures& f) { return f.allocated; });
  // Added after the sort, so this row comes last however large its figures are.
  if (named.profile->otherStacks > 0) {
    rows.push_back({"other stacks", "", named.profile->other, named.profile->otherStacks});
  }
  return rows;
}

std::vector<DirectSite> DirectLeaksBySite(const NamedReachability& named) {
  std::map<std::string, LeakReachability::Direct> sites;
  for (const auto& [id, direct] : named.report->reachability.directByStack) {
    // Id 0 gets its own wording; SiteOf would call it "stack 0".
    const std::string site = id == 0 ? "no stack" : SiteOf(id, Find(named.stacks, id));
    LeakReachability::Direct& sum = sites[site];
    sum.leaks += direct.leaks;
    sum.bytes += direct.bytes;
    sum.holds += direct.holds;
    sum.heldBytes += direct.heldBytes;
  }
  std::vector<DirectSite> rows;
  rows.reserve(sites.size());
  for (const auto& [site, direct] : sites) rows.push_back({site, direct});
  // A site with 100 bytes of its own that holds 900 comes before one with 600 and nothing held. On
  // equal sums more leaks come first, then the name's order from the map.
  std::stable_sort(rows.begin(), rows.end(), [](const DirectSite& a, const DirectSite& b) {
    const uint64_t left = a.direct.bytes + a.direct.heldBytes;
    const uint64_t right = b.direct.bytes + b.direct.heldBytes;
    return left != right ? left > right : a.direct.leaks > b.direct.leaks;
  });
  return rows;
}

std::vector<std::pair<std::string, uint64_t>> IndirectBySite(const NamedReachability& named) {
  std::map<std::string, uint64_t> sites;
  for (const auto& [id, blocks] : named.report->reachability.indirectByStack) {
    sites[id == 0 ? "no stack" : SiteOf(id, Find(named.stacks, id))] += blocks;
  }
  std::vector<std::pair<std::string, uint64_t>> rows(sites.begin(), sites.end());
  // Sites with equal counts stay in name order, as the map gave them.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return rows;
}

// There is no default case; a value outside the enumerators falls out of the switch and gives an
// empty text.
const char* MomentText(ProfileMoment at) {
  switch (at) {
    case ProfileMoment::kFinal: return "the final report";
    case ProfileMoment::kStatistics: return "ReportStatistics";
    case ProfileMoment::kMark: return "a mark's report";
  }
  return "";
}

std::string CountsText(const ProfileTotals& totals) {
  if (!totals.estimate) return "exact";
  const std::string n = std::to_string(totals.sample);
  return "estimates: one allocation in " + n + " has its stack, counted " + n + " times";
}

// The added point takes bytes and blocks from the series' last figures but calls and time from the
// profile's totals, so the line reaches the moment the profile was written.
std::vector<ProfilePoint> SeriesPoints(const ProfileSeries& series, const ProfileTotals& totals) {
  std::vector<ProfilePoint> points = series.points;
  ProfilePoint last = series.last;
  last.calls = totals.now.calls;
  last.ms = totals.now.ms;
  // Keeps the calls from running backwards, which the chart's unsigned span relies on: after a
  // point at call 500, totals at call 480 add nothing, while totals at call 500 add a second point
  // there.
  if (points.empty() || points.back().calls <= last.calls) points.push_back(last);
  return points;
}

std::string SeriesCreatorText(uint32_t creator) {
  return creator == kSharedSeries ? std::string("other creators") : CreatorHex(creator);
}

// The earliest of equally high points wins. If no point exceeds the starting value, the result is
// a default ProfilePoint and not a member of the series.
ProfilePoint HighestPoint(const std::vector<ProfilePoint>& points) {
  ProfilePoint highest;
  for (const ProfilePoint& point : points) {
    if (point.bytes > highest.bytes) highest = point;
  }
  return highest;
}

}  // namespace hoardex_leaks
