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

// The version of the --json output's form: a reader takes every output of its major
// version (a minor version only adds fields) and refuses the others.
constexpr int kSchemaMajor = 2;
constexpr int kSchemaMinor = 0;
// "2.0"
std::string SchemaVersion();

struct Baseline {
  LeakTotals totals;
  bool complete = true;  // false: made from an input that lost lines or reports
};

// Reads a --json output held in `text`. False, with `error` saying why, when it is not
// one, or one of another major version.
bool ReadBaseline(const std::string& text, Baseline& baseline, std::string& error);

struct LeakChange {
  int32_t module = 0;
  uint32_t creator = 0;
  LeakAmount before;
  LeakAmount now;

  bool Added() const { return now.blocks > before.blocks || now.bytes > before.bytes; }
};

struct Comparison {
  std::string baseline;  // the file's name as given
  // The creators whose blocks or bytes changed, most grown first: by the bytes added,
  // then the blocks added; those that shrank last.
  std::vector<LeakChange> changes;
  bool anyAdded = false;
  bool baselineComplete = true;  // false: the baseline itself was made from an incomplete input
};

Comparison Compare(const std::string& name, const Baseline& before, const Summary& now);

}  // namespace hoardex_leaks
