// The comparison with a baseline, an earlier --json output: per module and creator,
// the blocks and bytes of all reports together, before and now.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "leak_summary.h"

namespace hoardex_leaks {

struct LeakAmount {
  uint64_t blocks = 0;
  uint64_t bytes = 0;
};

// (module, other, creator) -> what all reports of that module hold for that creator, or
// (other true, creator 0) for the module's other creators, those past the cap kept.
using LeakKey = std::tuple<int32_t, bool, uint32_t>;
using LeakTotals = std::map<LeakKey, LeakAmount>;

// The creator field of the other creators in the JSON output.
constexpr char kOtherCreators[] = "other";

LeakTotals TotalsOf(const Summary& summary);

// The version of the --json output's form: a reader takes every output of its major
// version (a minor version only adds fields) and refuses the others.
constexpr int kSchemaMajor = 2;
constexpr int kSchemaMinor = 4;
// "2.1"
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
  bool other = false;  // the other creators of the module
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
  // The baseline or the input added creators up as other creators: a creator may have
  // grown inside them unseen.
  bool otherCreators = false;
};

// What is left of `totals` without `part`; a key left with nothing goes.
void Subtract(const LeakTotals& part, LeakTotals& totals);

// `suppressed`: what of `now` is suppressed, and so compared as no leak. A baseline made
// with suppressions is read without what its run suppressed.
Comparison Compare(const std::string& name, const Baseline& before, const Summary& now,
                   const LeakTotals& suppressed);

}  // namespace hoardex_leaks
