// The comparison with a baseline, an earlier --json output: per module and creator,
// the blocks and bytes of all reports together, before and now.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "leak_summary.h"

namespace hoardex_leaks {

struct LeakAmount {
  uint64_t blocks = 0;
  uint64_t bytes = 0;
};

// (module, creator) -> what all reports of that module hold for that creator.
using LeakTotals = std::map<std::pair<int32_t, uint32_t>, LeakAmount>;

LeakTotals TotalsOf(const Summary& summary);

// Reads the totals of a --json output held in `text`. False, with `error` saying why,
// when it is not one.
bool ReadBaseline(const std::string& text, LeakTotals& totals, std::string& error);

struct LeakChange {
  int32_t module = 0;
  uint32_t creator = 0;
  LeakAmount before;
  LeakAmount now;

  bool Added() const { return now.blocks > before.blocks || now.bytes > before.bytes; }
};

struct Comparison {
  std::string baseline;             // the file's name as given
  std::vector<LeakChange> changes;  // the creators whose blocks or bytes changed
  bool anyAdded = false;
  bool anyIncomplete = false;  // a report read now is incomplete: it cannot be trusted
};

Comparison Compare(const std::string& baseline, const LeakTotals& before, const Summary& now);

}  // namespace hoardex_leaks
