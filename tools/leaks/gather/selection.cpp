/*
 * Narrows a summary to the runs of one process, to the last run, or to the last run of one
 * process. It marks the chosen runs, gives them new consecutive indexes, then filters and
 * renumbers each list that refers to runs, and finally rebuilds the plain counters from the runs
 * that are left. A process that is not found is reported before anything in the summary has
 * changed.
 */
#include "selection.h"

#include <algorithm>
#include <vector>

#include "report_format.h"

namespace hoardex_leaks {
namespace {

// Keeps the elements whose run was chosen, with their runs numbered anew.
template <typename Item>
void KeepChosen(std::vector<Item>& items, const std::vector<uint32_t>& newIndex,
                uint32_t& (*runOf)(Item&)) {
  constexpr uint32_t kDropped = UINT32_MAX;
  // Removal must come before the renumbering: both go through the reference from runOf, and an
  // index already replaced would be looked up a second time.
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](Item& item) { return newIndex[runOf(item)] == kDropped; }),
              items.end());
  for (Item& item : items) runOf(item) = newIndex[runOf(item)];
}

}  // namespace

bool Select(const Selection& selection, Summary& summary, std::string& error) {
  if (!selection.process && !selection.lastRun) return true;
  const std::vector<ProcessRun>& runs = summary.runs;
  // Without a process all runs start as chosen; with one, the loop below decides. The last run is
  // then picked from the chosen ones, so both settings combine.
  std::vector<bool> chosen(runs.size(), !selection.process);
  if (selection.process) {
    // Compares optionals, and since the selection holds a value here, a run without a process id
    // never matches.
    for (size_t i = 0; i < runs.size(); ++i) chosen[i] = runs[i].process == selection.process;
    if (std::find(chosen.begin(), chosen.end(), true) == chosen.end()) {
      error = "no line of process " + std::to_string(*selection.process) + " in the input";
      return false;
    }
  }
  if (selection.lastRun) {
    // The run that wrote the input's last line; a debugger capture without process
    // tags only when no run names its process.
    std::optional<size_t> last;
    for (size_t i = 0; i < runs.size(); ++i) {
      if (!chosen[i]) continue;
      // Having a process id outweighs being later: a run without one, last written at 900, loses
      // to a process run written at 400. Between runs alike in this, the larger lastWritten wins,
      // and a tie keeps the earlier run.
      const bool better = !last || (runs[i].process.has_value() != runs[*last].process.has_value()
                                        ? runs[i].process.has_value()
                                        : runs[i].lastWritten > runs[*last].lastWritten);
      if (better) last = i;
    }
    // With no runs at all, `last` stays empty and nothing is chosen.
    for (size_t i = 0; i < runs.size(); ++i) chosen[i] = last && i == *last;
  }

  // Maps old positions to new ones: if the second and third of three runs are chosen, it holds
  // UINT32_MAX, 0, 1.
  std::vector<uint32_t> newIndex(runs.size(), UINT32_MAX);
  std::vector<ProcessRun> kept;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!chosen[i]) continue;
    newIndex[i] = static_cast<uint32_t>(kept.size());
    kept.push_back(runs[i]);
  }
  std::string what;
  if (selection.lastRun) {
    what = kept.empty() ? "the last run: none"
                        : "the last run, " + RunText(kept.front().process, kept.front().ordinal);
  } else {
    what = "process " + std::to_string(*selection.process) + ": " +
           Counted(kept.size(), "run", "runs");
  }
  summary.selection = what + " (" + Counted(summary.runsInInput, "run", "runs") + " in the input)";
  // From here `runs` refers to the shortened list, so old positions no longer fit it, and each
  // list below has to be renumbered or its entries would name the wrong run.
  summary.runs = std::move(kept);
  KeepChosen<LeakReport>(summary.reports, newIndex,
                         [](LeakReport& report) -> uint32_t& { return report.origin.run; });
  KeepChosen<FoldedReports>(summary.folded, newIndex,
                            [](FoldedReports& fold) -> uint32_t& { return fold.run; });
  KeepChosen<RefusedFrees>(summary.refusedFrees, newIndex,
                           [](RefusedFrees& refusals) -> uint32_t& { return refusals.run; });
  KeepChosen<LineLoss>(summary.losses, newIndex,
                       [](LineLoss& loss) -> uint32_t& { return loss.run; });
  KeepChosen<LeakReport>(summary.checkpoints, newIndex,
                         [](LeakReport& report) -> uint32_t& { return report.origin.run; });
  KeepChosen<StatisticsTable>(summary.statistics, newIndex,
                              [](StatisticsTable& table) -> uint32_t& { return table.origin.run; });
  KeepChosen<HeapProfile>(summary.profiles, newIndex,
                          [](HeapProfile& profile) -> uint32_t& { return profile.origin.run; });
  IntegrityProblems& integrity = summary.integrity;
  KeepChosen<IntegrityProblem>(
      integrity.listed, newIndex,
      [](IntegrityProblem& problem) -> uint32_t& { return problem.origin.run; });
  for (std::vector<StackedFault>* faults : {&summary.refusedCalls, &summary.breaks}) {
    KeepChosen<StackedFault>(*faults, newIndex,
                             [](StackedFault& fault) -> uint32_t& { return fault.origin.run; });
  }
  // What is only counted, the selected runs count again.
  summary.checkpointsNotListed = summary.statisticsNotListed = 0;
  // These totals carry no run index to filter by, so they are set to zero and added up from the
  // counts each kept run holds.
  integrity.unlisted = integrity.damaged = integrity.freedTwice = 0;
  for (const ProcessRun& run : summary.runs) {
    summary.checkpointsNotListed += run.checkpointsNotListed;
    summary.statisticsNotListed += run.statisticsNotListed;
    integrity.unlisted += run.problemsNotListed;
    integrity.damaged += run.damagedBlocks;
    integrity.freedTwice += run.blocksFreedTwice;
  }
  return true;
}

}  // namespace hoardex_leaks
