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

}  // namespace hoardex_leaks
