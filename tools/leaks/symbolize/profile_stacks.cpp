/*
 * Names the stacks of each heap profile, and of each report that has reachability data, through
 * NameStacks, then cuts each one down to the part from its site outwards. The result points into
 * the summary instead of copying profiles and reports, so the summary must outlive it.
 */
#include "profile_stacks.h"

#include <utility>

#include "binary_files.h"

namespace hoardex_leaks {
namespace {

// The stacks `ids` of `from`, named as the leak sites name theirs, from the site out.
NamedStacks NameProfileStacks(const ReportStacks& from, const std::vector<uint32_t>& ids,
                              Symbolizer* symbolizer) {
  std::vector<StackOf> wanted;
  wanted.reserve(ids.size());
  for (const uint32_t id : ids) wanted.push_back({&from, id});
  const std::vector<NamedStack> named = NameStacks(wanted, symbolizer);
  NamedStacks stacks;
  for (size_t i = 0; i < ids.size(); ++i) {
    const NamedStack& one = named[i];
    // The frames of this ID are not listed; it gets no entry, so a lookup by ID has to allow for a
    // miss.
    if (one.frames.empty()) continue;
    ProfileStack stack;
    stack.site = one.site;
    stack.symbolized = one.symbolized;
    // Frames and places are parallel, so both are cut at the same index, which leaves the site's
    // frame at the front of each.
    const auto first = static_cast<std::ptrdiff_t>(one.siteFrame);
    stack.frames.assign(one.frames.begin() + first, one.frames.end());
    stack.places.assign(one.places.begin() + first, one.places.end());
    if (!stack.places.empty() && !stack.places.front().module.empty()) {
      stack.binary = BaseNameOf(stack.places.front().module);
    }
    stacks.emplace(ids[i], std::move(stack));
  }
  return stacks;
}

}  // namespace

ProfileInput NameProfiles(const Summary& summary, Symbolizer* symbolizer) {
  ProfileInput input;
  for (const HeapProfile& profile : summary.profiles) {
    std::vector<uint32_t> ids;
    for (const auto& entry : profile.stacks) ids.push_back(entry.first);
    input.profiles.push_back({&profile, NameProfileStacks(profile.frames, ids, symbolizer)});
  }
  for (const LeakReport& report : summary.reports) {
    // Reports without such data are left out, so an index here is not an index into the summary's
    // reports.
    if (!report.reachability.any) continue;
    std::vector<uint32_t> ids;
    for (const auto& entry : report.reachability.directByStack) ids.push_back(entry.first);
    input.reachability.push_back({&report, NameProfileStacks(report.stacks, ids, symbolizer)});
  }
  return input;
}

}  // namespace hoardex_leaks
