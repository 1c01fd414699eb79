// The leaks that --suppressions accepts, apart from the rest: per module and creator,
// what the rules suppressed of all selected reports, and how many reports hold nothing
// else. The verdict and the comparison leave them out; the outputs list them apart.
#pragma once

#include <stdint.h>

#include <map>
#include <ostream>
#include <string>

#include "comparison.h"
#include "creator_names.h"
#include "leak_sites.h"
#include "leak_summary.h"
#include "suppressions.h"

namespace hoardex_leaks {

struct SuppressedLeaks {
  std::string file;   // the suppressions file as named
  LeakTotals totals;  // per module and creator, the blocks and bytes suppressed
  uint64_t blocks = 0;
  uint64_t bytes = 0;
  uint64_t reports = 0;                       // leak reports every block of which is suppressed
  std::map<uint32_t, uint64_t> reportsByRun;  // the same, per run
};

// What `suppressions` suppress of the summary's leak reports: a creator rule all of the
// creator's blocks, a frame rule the blocks of the stacks it matched (`sites`, built
// from the summary's reports in their order with the same rules).
SuppressedLeaks SuppressedOf(const Summary& summary, const LeakSites& sites,
                             const Suppressions& suppressions, const std::string& file);

// "2 blocks suppressed", for the summary line.
std::string SuppressedText(const SuppressedLeaks& suppressed);

// Within `width` columns (0: no limit).
void WriteSuppressedText(const SuppressedLeaks& suppressed, const LeakSites& sites,
                         const CreatorNames& names, std::ostream& out, size_t width);
// A JSON member: "suppressed": {...}.
void WriteSuppressedJson(const SuppressedLeaks& suppressed, const LeakSites& sites,
                         std::ostream& out);

}  // namespace hoardex_leaks
