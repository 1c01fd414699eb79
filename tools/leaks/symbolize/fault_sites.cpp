/*
 * Gathers the stacks of integrity problems, refused calls and breaks into one list, has them named
 * in a single call and deals the names back out to their faults. Position is what ties the steps
 * together: a fault's index tells its kind, and a name's index tells its stack. The result keeps
 * pointers into the summary for origins and places, so the summary must outlive it.
 */
#include "fault_sites.h"

#include "report_format.h"

namespace hoardex_leaks {
namespace {

std::string LabelOf(FaultRole role, const IntegrityProblem* problem) {
  if (role == FaultRole::kFinder && problem != nullptr) {
    return std::string(FaultRoleName(role)) + " " + problem->found;
  }
  return FaultRoleName(role);
}

std::string ProblemTitle(const IntegrityProblem& problem) {
  std::string title = ProblemName(problem);
  if (!problem.side.empty()) title += " (" + problem.side + ")";
  title += " of creator " + CreatorHex(problem.creator) + ", " +
           Counted(problem.size, "byte", "bytes") + " at " + problem.address;
  if (problem.stacks.number() != 0)
    title += ", allocation " + std::to_string(problem.stacks.number());
  return title;
}

}  // namespace

FaultSites NameFaultStacks(const Summary& summary, Symbolizer* symbolizer) {
  // Every stack wanted, named in one pass so that each module's symbolizer runs once.
  std::vector<StackOf> wanted;
  // The problem is null for refused calls and breaks, whose labels are then the plain role names.
  std::vector<std::pair<const FaultStacks*, const IntegrityProblem*>> faults;
  for (const IntegrityProblem& problem : summary.integrity.listed) {
    faults.emplace_back(&problem.stacks, &problem);
  }
  for (const StackedFault& fault : summary.refusedCalls)
    faults.emplace_back(&fault.stacks, nullptr);
  for (const StackedFault& fault : summary.breaks) faults.emplace_back(&fault.stacks, nullptr);
  std::vector<std::vector<FaultStack>> stacks(faults.size());
  for (size_t i = 0; i < faults.size(); ++i) {
    for (const FaultStacks::Named& named : faults[i].first->Listed()) {
      FaultStack& stack = stacks[i].emplace_back();
      stack.role = named.role;
      stack.label = LabelOf(named.role, faults[i].second);
      stack.stack = named.stack;
      wanted.push_back({&faults[i].first->holder(), named.stack});
    }
  }
  std::vector<NamedStack> named = NameStacks(wanted, symbolizer);
  // These loops visit the stacks in the order that filled the wanted list, so one running index
  // matches each name to its stack; changing either order would mix them up.
  size_t next = 0;
  for (std::vector<FaultStack>& list : stacks) {
    for (FaultStack& stack : list) stack.named = std::move(named[next++]);
  }
  FaultSites sites;
  const size_t problems = summary.integrity.listed.size();
  for (size_t i = 0; i < faults.size(); ++i) {
    NamedFault fault;
    // With 2 problems and 3 refused calls, indexes 0 and 1 are problems, 2 to 4 refused calls, and
    // 5 is the first break.
    if (i < problems) {
      const IntegrityProblem& problem = summary.integrity.listed[i];
      fault.title = ProblemTitle(problem);
      fault.origin = &problem.origin;
      fault.place = &problem.place;
      // Copied, since the list is moved into the fault below. A problem without stacks still adds
      // an empty list, which keeps these indexes equal to those of the listed problems.
      sites.problems.push_back(stacks[i]);
    } else if (i < problems + summary.refusedCalls.size()) {
      const StackedFault& refused = summary.refusedCalls[i - problems];
      fault.title = "refused free of " + refused.address;
      fault.origin = &refused.origin;
      fault.place = &refused.place;
    } else {
      const StackedFault& at = summary.breaks[i - problems - summary.refusedCalls.size()];
      fault.title = "break at allocation " + std::to_string(at.allocation);
      fault.origin = &at.origin;
      fault.place = &at.place;
    }
    fault.stacks = std::move(stacks[i]);
    if (i >= problems && i < problems + summary.refusedCalls.size()) {
      sites.refusedCalls.push_back(fault);
    } else if (i >= problems) {
      sites.breaks.push_back(fault);
    }
    // Comes last because it moves the fault away; the lists by kind took their copies before.
    if (!fault.stacks.empty()) sites.all.push_back(std::move(fault));
  }
  return sites;
}

}  // namespace hoardex_leaks
