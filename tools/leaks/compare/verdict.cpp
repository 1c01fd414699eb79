/*
 * Turns a summary, and a comparison if there is one, into pass or fail with the reasons spelled
 * out. Judge gathers every failure before it decides, and gives a reason for passing when it found
 * none. RunReasons and InputReasons word the same kinds of failure for one run and for the input
 * itself, through shared helpers that keep the texts alike.
 */
#include "verdict.h"

#include "report_format.h"

namespace hoardex_leaks {
namespace {

// `gaps` must not be empty, or the text would end at its colon; the callers test for that. Two
// gaps give "the input is incomplete: 2 lines lost, 1 report incomplete".
std::string IncompleteReason(const std::vector<std::string>& gaps) {
  std::string text = "the input is incomplete:";
  for (size_t i = 0; i < gaps.size(); ++i) text += (i == 0 ? " " : ", ") + gaps[i];
  return text;
}

std::string RefusedReason(uint64_t refused) {
  return Counted(refused, "refused free", "refused frees");
}

std::string DamagedReason(uint64_t damaged) {
  return Counted(damaged, "damaged block", "damaged blocks");
}

}  // namespace

std::string Verdict::Text() const {
  std::string text = Passed() ? "pass: " : "FAIL: ";
  for (size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? "" : "; ") + reasons[i];
  return text;
}

Verdict Judge(const Summary& summary, const Comparison* comparison, bool failOnRefused,
              uint64_t suppressedReports) {
  Verdict verdict;
  std::vector<std::string> failures;
  // With a comparison, growth takes the place of the count of leak reports: leaks that the
  // baseline has too do not fail the run.
  if (comparison != nullptr) {
    failures = ComparisonReasons(*comparison);
  } else if (summary.ReportCount() > suppressedReports) {
    failures.push_back(
        Counted(summary.ReportCount() - suppressedReports, "leak report", "leak reports"));
  }
  // A damaged block fails whatever else the run shows.
  if (summary.integrity.damaged > 0) {
    failures.push_back(DamagedReason(summary.integrity.damaged));
  }
  const std::vector<std::string> gaps = InputGaps(summary);
  if (!gaps.empty()) failures.push_back(IncompleteReason(gaps));
  uint64_t refused = 0;
  for (const RefusedFrees& refusals : summary.refusedFrees) refused += refusals.count;
  // Refused frees fail the verdict only on request; without it they leave no trace in the reasons.
  if (failOnRefused && refused > 0) failures.push_back(RefusedReason(refused));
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

std::vector<std::string> ComparisonReasons(const Comparison& comparison) {
  std::vector<std::string> reasons;
  size_t grown = 0;
  for (const LeakChange& change : comparison.changes) grown += change.Added() ? 1 : 0;
  if (grown > 0)
    reasons.push_back(Counted(grown, "creator", "creators") + " grew since the baseline");
  // Fails the comparison even when no creator is seen to grow, since growth within the sum of the
  // others would go unnoticed.
  if (comparison.otherCreators) {
    reasons.push_back("creators past the cap of " + std::to_string(kKeptCreators) +
                      " are added up as other creators: their growth cannot be told");
  }
  return reasons;
}

std::vector<std::string> RunReasons(const Summary& summary, size_t run, bool compared,
                                    bool failOnRefused, uint64_t suppressedReports) {
  // Kept by value, so that it does not depend on the result of TotalsPerRun, while `process`
  // refers into the summary and needs it to live on.
  const RunTotals totals = TotalsPerRun(summary).at(run);
  const ProcessRun& process = summary.runs.at(run);
  std::vector<std::string> reasons;
  // A compared run gets no reason for its leak reports, as growth is told for all reports together
  // and not per run.
  if (!compared && totals.reports > suppressedReports) {
    reasons.push_back(Counted(totals.reports - suppressedReports, "leak report", "leak reports"));
  }
  if (process.damagedBlocks > 0) reasons.push_back(DamagedReason(process.damagedBlocks));
  std::vector<std::string> gaps;
  if (process.lostLines > 0) gaps.push_back(Counted(process.lostLines, "line", "lines") + " lost");
  if (totals.incomplete > 0) {
    gaps.push_back(Counted(totals.incomplete, "report", "reports") + " incomplete");
  }
  if (!gaps.empty()) reasons.push_back(IncompleteReason(gaps));
  if (failOnRefused && totals.refused > 0) reasons.push_back(RefusedReason(totals.refused));
  return reasons;
}

// One reason holds all the gaps; with none the list is empty, and IncompleteReason is not called.
std::vector<std::string> InputReasons(const Summary& summary) {
  const std::vector<std::string> gaps = InputOwnGaps(summary);
  if (gaps.empty()) return {};
  return {IncompleteReason(gaps)};
}

}  // namespace hoardex_leaks
