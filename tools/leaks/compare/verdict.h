// The tool's answer: the exit status and, first in every output, the line that says why.
#pragma once

#include <string>
#include <vector>

#include "comparison.h"
#include "leak_summary.h"

namespace hoardex_leaks {

struct Verdict {
  int status = 0;                    // 0 pass, 1 fail
  std::vector<std::string> reasons;  // why it failed, or what passed

  bool Passed() const { return status == 0; }
  // "pass: no leak report", "FAIL: 3 leak reports; the input is incomplete: 86 lines lost"
  std::string Text() const;
};

// Without a baseline, a leak report fails, unless every block of it is suppressed
// (`suppressedReports` of them); with one, a creator that grew. Either way an incomplete
// input fails, since it cannot show that nothing was lost, and so do refused frees when
// `failOnRefused`.
Verdict Judge(const Summary& summary, const Comparison* comparison, bool failOnRefused,
              uint64_t suppressedReports = 0);

// The reasons of a comparison with a baseline that fails, as Judge words them: creators
// that grew, other creators whose growth cannot be told; empty when it passes. (The
// leak sites that grew are JudgeSites'.)
std::vector<std::string> ComparisonReasons(const Comparison& comparison);

// Those of the verdict's reasons that apply to run `run` (an index into summary.runs),
// worded as Judge words them: its leak reports without a baseline (less the
// `suppressedReports` of it that hold only suppressed blocks), its damaged blocks, its
// lost lines and incomplete reports, its refused frees with `failOnRefused`. Empty: the
// run passes.
std::vector<std::string> RunReasons(const Summary& summary, size_t run, bool compared,
                                    bool failOnRefused, uint64_t suppressedReports);

// Those that belong to the input and to no run: lines not read past the caps, inputs
// that end in a cut line.
std::vector<std::string> InputReasons(const Summary& summary);

}  // namespace hoardex_leaks
