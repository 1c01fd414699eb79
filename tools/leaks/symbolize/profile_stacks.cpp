#include "profile_stacks.h"

#include "binary_files.h"

namespace hoardex_leaks {
namespace {

// The stacks `ids` of `from`. Their lines are given again to stacks of their own, where
// each counts as one block whose creator is its ID: the sites then name the frames as
// the leak table does, and a site's creators are the IDs of the stacks it stands for.
NamedStacks NameStacks(const ReportStacks& from, const std::vector<uint32_t>& ids,
                       Symbolizer* symbolizer) {
  ReportStacks frames;
  StackCaps caps;
  for (const auto& [id, module] : from.modules()) {
    ProvenanceText line;
    line.kind = ProvenanceKind::kModule;
    line.module = id;
    line.link = module.link;
    line.identity = module.identity;
    line.path = module.path;
    frames.Take(line, caps);
  }
  for (const auto& [id, stack] : from.stacks()) {
    ProvenanceText line;
    line.kind = ProvenanceKind::kStack;
    line.stack = id;
    line.number = static_cast<uint32_t>(stack.size());
    frames.Take(line, caps);
    for (size_t i = 0; i < stack.size(); ++i) {
      ProvenanceText frame;
      frame.kind = ProvenanceKind::kFrame;
      frame.number = static_cast<uint32_t>(i);
      frame.module = stack[i].module;
      frame.offset = stack[i].offset;
      frames.Take(frame, caps);
    }
  }
  for (const uint32_t id : ids) {
    frames.AfterRecord(id, 1);
    ProvenanceText block;
    block.kind = ProvenanceKind::kBlock;
    block.stack = id;
    frames.Take(block, caps);
  }
  const LeakSites sites = BuildLeakSites({&frames}, symbolizer);
  NamedStacks named;
  for (const LeakSite& site : sites.sites) {
    NamedStack stack;
    stack.site = site.site;
    stack.symbolized = site.symbolized;
    const auto first = static_cast<std::ptrdiff_t>(site.siteFrame);
    stack.frames.assign(site.frames.begin() + first, site.frames.end());
    stack.places.assign(site.places.begin() + first, site.places.end());
    if (!stack.places.empty() && !stack.places.front().module.empty()) {
      stack.binary = BaseNameOf(stack.places.front().module);
    }
    for (const uint32_t id : site.creators) named.emplace(id, stack);
  }
  return named;
}

}  // namespace

ProfileInput NameProfiles(const Summary& summary, Symbolizer* symbolizer) {
  ProfileInput input;
  for (const HeapProfile& profile : summary.profiles) {
    std::vector<uint32_t> ids;
    for (const auto& entry : profile.stacks) ids.push_back(entry.first);
    input.profiles.push_back({&profile, NameStacks(profile.frames, ids, symbolizer)});
  }
  for (const LeakReport& report : summary.reports) {
    if (!report.reachability.any) continue;
    std::vector<uint32_t> ids;
    for (const auto& entry : report.reachability.directByStack) ids.push_back(entry.first);
    input.reachability.push_back({&report, NameStacks(report.stacks, ids, symbolizer)});
  }
  return input;
}

}  // namespace hoardex_leaks
