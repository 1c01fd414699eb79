// The table of leak sites: the leaked blocks grouped by the stack that allocated them,
// each stack shown by its site, the first frame outside the allocator, most bytes
// first. And the stable leak keys a baseline compares by: the creator, the site (when
// symbolized) or the stack's hash, and the size; never an address, so that runs whose
// modules load elsewhere still compare.
#pragma once

#include <stdint.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "report_stacks.h"
#include "suppressions.h"
#include "symbolizer.h"

namespace hoardex_leaks {

// A frame in its parts, for the outputs that locate a site by file and line.
struct FramePlace {
  std::string function;  // empty: not symbolized
  std::string file;      // without its line; empty: unknown
  uint32_t line = 0;     // 0: unknown
  std::string module;    // the module's path as the report's module table gives it; empty: none
  std::string raw;       // "<module>+0x<offset>", or "0x<offset>" without a module
};

struct LeakSite {
  std::string site;                 // "<function> at <file>:<line>", or "<module>+0x<offset>"
  std::string stackHash;            // 16 hex digits over the frames' module names and offsets
  std::vector<std::string> frames;  // innermost first, shown as the site is
  std::vector<FramePlace> places;   // the same frames in their parts
  size_t siteFrame = 0;             // the index of the site's frame
  uint64_t blocks = 0;
  uint64_t bytes = 0;
  std::set<uint32_t> creators;
  std::set<std::pair<uint32_t, uint32_t>> creatorSizes;  // the creator and size of its blocks
  bool symbolized = false;   // the site is a symbolizer's name, not module+offset
  std::string suppressedBy;  // the suppression rule its blocks matched; empty: none
};

struct LeakSiteKey {
  uint32_t creator = 0;
  std::string site;  // the symbolized site, or "stack:<hash>"
  uint32_t size = 0;
  uint64_t blocks = 0;
};

struct LeakSites {
  std::vector<LeakSite> sites;    // most bytes first
  std::vector<LeakSiteKey> keys;  // in the order of creator, site, size
  uint64_t blocksWithoutStack = 0;
  uint64_t droppedStacks = 0;  // stacks the allocator's table had no room for
  bool any = false;            // a report carried numbers or stacks
  // The sites of suppressed blocks, most bytes first, which `sites` and `keys` leave out.
  std::vector<LeakSite> suppressed;
  // For each report, in the order given: the blocks and bytes per creator that a rule
  // suppressed.
  struct Amount {
    uint64_t blocks = 0;
    uint64_t bytes = 0;
  };
  std::vector<std::map<uint32_t, Amount>> suppressedByReport;
};

// The sites of these reports' stacks; with a symbolizer, their frames by function and
// source line; with suppressions, the suppressed blocks apart.
LeakSites BuildLeakSites(const std::vector<const ReportStacks*>& reports, Symbolizer* symbolizer,
                         const Suppressions* suppressions = nullptr);

// One stack named as the leak sites name theirs: its frames innermost first, the site
// its first frame outside the allocator.
struct NamedStack {
  std::string site;  // empty: no frames listed
  size_t siteFrame = 0;
  std::vector<std::string> frames;
  std::vector<FramePlace> places;
  bool symbolized = false;
};
struct StackOf {
  const ReportStacks* holder;
  uint32_t stack;
};
// The stacks wanted, in their order, each module's frames given to the symbolizer in one
// run (none without a symbolizer).
std::vector<NamedStack> NameStacks(const std::vector<StackOf>& wanted, Symbolizer* symbolizer);

// The table in text, one row per site with its callers (site_groups.h), within `width`
// columns (0: no limit), and as a JSON member list (`"leak_sites": [...],
// "sites_by_line": [...], ...`, without the braces around them); html_report.cpp writes
// the page's.
void WriteLeakSitesText(const LeakSites& sites, std::ostream& out, size_t width);
void WriteLeakSitesJson(const LeakSites& sites, std::ostream& out);
// The creators as the tables show them: "0x00001001 0x00002002".
std::string CreatorsText(const std::set<uint32_t>& creators);

// The name of the allocator's own module, whose frames are never a site.
bool IsAllocatorModule(const std::string& path);

// A module of the system's own folder (C:\Windows\System32, SysWOW64), by its path in
// Windows form: a stack's last frames in such modules are folded into one frame.
bool IsSystemModule(const std::string& path);

}  // namespace hoardex_leaks
