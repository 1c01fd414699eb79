// The comparison of leak sites with a baseline, by the stable leak keys (leak_sites.h):
// the creator, the site and the size. Addresses play no part, so runs whose modules load
// elsewhere compare alike; nor do lines and offsets, which move whenever the code is
// rebuilt: a site compares by its function and its file's (or module's) name, and the keys of a
// creator and size of which either run has one without a function (a stack's hash, a
// raw frame) compare by that creator and size alone. A baseline without leak keys (one
// made without the diagnostics settings, or by an earlier hoardex-leaks) is not compared
// by site.
#pragma once

#include <stdint.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "leak_sites.h"
#include "verdict.h"

namespace hoardex_leaks {

using LeakKeyId = std::tuple<uint32_t, std::string, uint32_t>;  // creator, site, size
using LeakKeys = std::map<LeakKeyId, uint64_t>;                 // the blocks of each

// The leak keys of a --json output held in `text`: none when it has no "leak_keys"; an
// error when they are there but malformed.
bool ReadBaselineLeakKeys(const std::string& text, std::optional<LeakKeys>& keys,
                          std::string& error);

// What of a key's site a comparison goes by: "<function> at <file or module name>",
// without the file's folder, the line or the offset; empty for a site that names no
// function ("stack:<hash>", "<module>+0x<offset>").
std::string ComparedSite(const std::string& site);

struct LeakKeyChange {
  uint32_t creator = 0;
  std::string site;  // as this run names it (else as the baseline did); empty: the
                     // creator's blocks of this size at any site, compared together
  uint32_t size = 0;
  uint64_t before = 0;
  uint64_t now = 0;

  bool Grew() const { return now > before; }
};

struct SiteComparison {
  std::vector<LeakKeyChange> changes;  // the grown first, by the blocks added
  bool anyAdded = false;
};

SiteComparison CompareLeakKeys(const LeakKeys& before, const LeakKeys& now);
// The keys of these sites, as CompareLeakKeys takes them.
LeakKeys KeysOf(const LeakSites& sites);

// The reason that leaks added at sites give to fail the verdict, naming the first sites
// that grew; none when no site grew.
std::vector<std::string> SiteReasons(const SiteComparison& comparison);

// Leaks added at a site fail the comparison, as a creator that grew does (SiteReasons).
void JudgeSites(const SiteComparison& comparison, Verdict& verdict);

// "LeakFromSiteA at /src/a.cpp:6", or for a change without a site "any site, creator
// 0x0000a001, 40 bytes".
std::string ChangedSiteText(const LeakKeyChange& change);

// Within `width` columns (0: no limit).
void WriteSiteComparisonText(const SiteComparison& comparison, std::ostream& out, size_t width);
// The members "sites_added": ..., "site_changes": [...] of the JSON comparison.
void WriteSiteComparisonJson(const SiteComparison& comparison, std::ostream& out);

}  // namespace hoardex_leaks
