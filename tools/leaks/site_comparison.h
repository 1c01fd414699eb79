// The comparison of leak sites with a baseline, by the stable leak keys (leak_sites.h):
// the creator, the site or the stack's hash, and the size. Addresses play no part, so
// runs whose modules load elsewhere compare alike. A baseline without leak keys (one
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

struct LeakKeyChange {
  LeakKeyId key;
  uint64_t before = 0;
  uint64_t now = 0;
};

struct SiteComparison {
  std::vector<LeakKeyChange> changes;  // the grown first, by the blocks added
  bool anyAdded = false;
};

SiteComparison CompareLeakKeys(const LeakKeys& before, const LeakSites& now);

// Leaks added at a site fail the comparison, as a creator that grew does.
void JudgeSites(const SiteComparison& comparison, Verdict& verdict);

void WriteSiteComparisonText(const SiteComparison& comparison, std::ostream& out);
// A JSON member: "site_changes": [...].
void WriteSiteComparisonJson(const SiteComparison& comparison, std::ostream& out);

}  // namespace hoardex_leaks
