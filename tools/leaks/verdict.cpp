/*
 * Decides whether a run passes and says why. Judge gathers all failures instead of stopping at the
 * first, and any one of them sets the status to 1; without one, a single reason says what was
 * found in order. Text joins the reasons behind the outcome.
 */
#include "verdict.h"

#include "report_format.h"

namespace hoardex_leaks {

std::string Verdict::Text() const {
  std::string text = Passed() ? "pass: " : "FAIL: ";
  for (size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? "" : "; ") + reasons[i];
  return text;
}

Verdict Judge(const Summary& summary, const Comparison* comparison, bool failOnRefused,
              uint64_t suppressedReports) {
  Verdict verdict;
  std::vector<std::string> failures;
  if (comparison != nullptr) {
    size_t grown = 0;
    for (const LeakChange& change : comparison->changes) grown += change.Added() ? 1 : 0;
    if (grown > 0) {
      failures.push_back(Counted(grown, "creator", "creators") + " grew since the baseline");
    }
    // Creators added up together could hide one that grew, so this fails even when no growth was
    // seen.
    if (comparison->otherCreators) {
      failures.push_back("creators past the cap of " + std::to_string(kKeptCreators) +
                         " are added up as other creators: their growth cannot be told");
    }
  } else if (summary.ReportCount() > suppressedReports) {
    // Counts only without a baseline. The check above keeps the subtraction from wrapping: 5
    // reports with 2 suppressed gives "3 leak reports".
    failures.push_back(
        Counted(summary.ReportCount() - suppressedReports, "leak report", "leak reports"));
  }
  // A damaged block fails whatever else the run shows.
  if (summary.integrity.damaged > 0) {
    failures.push_back(Counted(summary.integrity.damaged, "damaged block", "damaged blocks"));
  }
  // Gaps fail the run too, since missing input could hide a leak.
  const std::vector<std::string> gaps = InputGaps(summary);
  if (!gaps.empty()) {
    std::string text = "the input is incomplete:";
    for (size_t i = 0; i < gaps.size(); ++i) text += (i == 0 ? " " : ", ") + gaps[i];
    failures.push_back(text);
  }
  uint64_t refused = 0;
  for (const RefusedFrees& refusals : summary.refusedFrees) refused += refusals.count;
  if (failOnRefused && refused > 0) {
    failures.push_back(Counted(refused, "refused free", "refused frees"));
  }
  if (!failures.empty()) {
    verdict.status = 1;
    verdict.reasons = failures;
  } else if (comparison != nullptr) {
    verdict.reasons.push_back("no creator grew since the baseline");
  } else if (suppressedReports > 0) {
    verdict.reasons.push_back("no leak report but suppressed ones");
  } else {
    verdict.reasons.push_back("no leak report");
  }
  return verdict;
}

}  // namespace hoardex_leaks
