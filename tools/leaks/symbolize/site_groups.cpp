/*
 * Folds the leaking stacks into one row per site in a first pass, then folds those rows into one
 * per binary in a second. Both passes find a row through a map from its key to an index, since an
 * index stays good when the vector grows. Sorting a vector moves its rows, so it waits until the
 * last use of the indexes into it.
 */
#include "site_groups.h"

#include <algorithm>
#include <map>
#include <utility>

#include "binary_files.h"

namespace hoardex_leaks {
namespace {

// Most bytes first, then most blocks; equal ones keep their order.
template <typename Row>
void SortByBytes(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.blocks > b.blocks;
  });
}

}  // namespace

SiteGroups GroupSites(const std::vector<LeakSite>& sites) {
  SiteGroups groups;
  // By the site's text and binary: one source file built into two binaries is two sites.
  std::map<std::pair<std::string, std::string>, size_t> bySite;
  // Parallel to groups.sites: callersOf[n] maps a caller's text to its index in
  // groups.sites[n].callers, so the two must grow together.
  std::vector<std::map<std::string, size_t>> callersOf;
  for (size_t i = 0; i < sites.size(); ++i) {
    const LeakSite& stack = sites[i];
    const std::string& module =
        stack.siteFrame < stack.places.size() ? stack.places[stack.siteFrame].module : "";
    const std::string binary = module.empty() ? std::string() : BaseNameOf(module);
    // A known key keeps its old index; a new one gets the current size, which is the place the row
    // added below takes.
    const auto [entry, added] =
        bySite.emplace(std::make_pair(stack.site, binary), groups.sites.size());
    if (added) {
      groups.sites.emplace_back();
      groups.sites.back().site = stack.site;
      groups.sites.back().binary = binary;
      callersOf.emplace_back();
    }
    SiteGroup& group = groups.sites[entry->second];
    group.blocks += stack.blocks;
    group.bytes += stack.bytes;
    group.creators.insert(stack.creators.begin(), stack.creators.end());
    // Follows the input order, so the list is by bytes only because `sites` comes that way.
    group.stacks.push_back(i);
    // With three frames, site frame 1 has frames[2] as its caller, and site frame 2 has the empty
    // one.
    const size_t callerFrame = stack.siteFrame + 1;
    const std::string caller =
        callerFrame < stack.frames.size() ? stack.frames[callerFrame] : std::string();
    const auto [known, first] = callersOf[entry->second].emplace(caller, group.callers.size());
    if (first) {
      group.callers.emplace_back();
      group.callers.back().caller = caller;
    }
    SiteCaller& row = group.callers[known->second];
    row.blocks += stack.blocks;
    row.bytes += stack.bytes;
    ++row.stacks;
  }
  std::map<std::string, size_t> byBinary;
  for (SiteGroup& group : groups.sites) {
    SortByBytes(group.callers);
    const auto [entry, added] = byBinary.emplace(group.binary, groups.binaries.size());
    if (added) {
      groups.binaries.emplace_back();
      groups.binaries.back().binary = group.binary;
    }
    BinaryTotal& total = groups.binaries[entry->second];
    ++total.sites;
    total.blocks += group.blocks;
    total.bytes += group.bytes;
  }
  SortByBytes(groups.sites);
  SortByBytes(groups.binaries);
  return groups;
}

std::string BinaryText(const std::string& binary) { return binary.empty() ? "-" : binary; }

std::string CallerText(const SiteCaller& caller) {
  return caller.caller.empty() ? "from nothing (the stack's end)" : "from " + caller.caller;
}

}  // namespace hoardex_leaks
