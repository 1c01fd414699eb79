// The leak sites as a user looks for them: one row per site (function and line, or a raw
// frame), however many stacks reach it, with its callers, the frame after the site's, as
// sub-rows; and the totals per binary, the module of each site's frame.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "leak_sites.h"

namespace hoardex_leaks {

struct SiteCaller {
  std::string caller;  // the frame after the site's, as shown; empty: the stack ends at the site
  uint64_t blocks = 0;
  uint64_t bytes = 0;
  size_t stacks = 0;
};

struct SiteGroup {
  std::string site;    // as LeakSite::site
  std::string binary;  // the file name of the site frame's module; empty: no module
  uint64_t blocks = 0;
  uint64_t bytes = 0;
  std::set<uint32_t> creators;
  std::vector<size_t> stacks;       // indexes into LeakSites::sites, most bytes first
  std::vector<SiteCaller> callers;  // most bytes first
};

struct BinaryTotal {
  std::string binary;  // empty: the sites whose frame has no module
  size_t sites = 0;
  uint64_t blocks = 0;
  uint64_t bytes = 0;
};

struct SiteGroups {
  std::vector<SiteGroup> sites;       // most bytes first
  std::vector<BinaryTotal> binaries;  // most bytes first
};

// The groups of `sites` (the stacks of LeakSites::sites, most bytes first).
SiteGroups GroupSites(const std::vector<LeakSite>& sites);

// The binary of a site's frame, as the tables show it: its file name, or "-".
std::string BinaryText(const std::string& binary);
// A caller as the tables show it: "from <frame>", or "from nothing (the stack's end)".
std::string CallerText(const SiteCaller& caller);

}  // namespace hoardex_leaks
