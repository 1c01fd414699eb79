// What the profile's text and page show alike: its rows, ordered, and its wording.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "leak_summary.h"
#include "profile_stacks.h"

namespace hoardex_leaks {

// Without --top, the profile's tables show this many rows.
constexpr size_t kProfileTop = 10;

// The stacks of one site (its first frame outside the allocator), added up.
struct SiteFigures {
  std::string site;  // "stack <id>" for a stack the log gave no frames of
  std::string binary;
  StackFigures figures;
  uint64_t stacks = 0;
};

struct StackRow {
  uint32_t id = 0;
  const ProfileStack* named = nullptr;  // null: the log gave no frames
  StackFigures figures;
};

// The sites by allocations (hot spots), most first; by temporary allocations, most
// first, those without left out.
std::vector<SiteFigures> SitesByAllocations(const NamedProfile& named);
std::vector<SiteFigures> SitesByTemporary(const NamedProfile& named);
// The stacks by their bytes at the peak, most first, those without left out.
std::vector<StackRow> StacksAtPeak(const NamedProfile& named);
// The figures per binary of the stacks' sites, most bytes allocated first; the stacks
// left out by the allocator as "other stacks".
std::vector<SiteFigures> BinaryTotals(const NamedProfile& named);

// The direct leaks by site, most bytes (their own and what they hold) first.
struct DirectSite {
  std::string site;
  LeakReachability::Direct direct;
};
std::vector<DirectSite> DirectLeaksBySite(const NamedReachability& named);
// The indirect blocks by the site of their own stack, most first.
std::vector<std::pair<std::string, uint64_t>> IndirectBySite(const NamedReachability& named);

// "the final report", "ReportStatistics", "a mark's report".
const char* MomentText(ProfileMoment at);
// "exact" or "estimates: one allocation in 4 has its stack, counted 4 times".
std::string CountsText(const ProfileTotals& totals);
// The series of a creator with its live figures when the profile was written as the
// last point; the creator "other creators" for 0xffffffff.
std::vector<ProfilePoint> SeriesPoints(const ProfileSeries& series, const ProfileTotals& totals);
std::string SeriesCreatorText(uint32_t creator);
// The highest point of a series.
ProfilePoint HighestPoint(const std::vector<ProfilePoint>& points);

}  // namespace hoardex_leaks
