/*
 * Joins the stacks a fault's lines name, each under a role, with the frames that are listed
 * separately. Name records one stack ID per role; the frames reach the holder either line by line
 * through Take or from a leak report through CopyFrom. Listed then matches the two, and reports a
 * stack without a role only if ExpectUnnamed was called before.
 */
#include "fault_stacks.h"

namespace hoardex_leaks {

const char* FaultRoleKey(FaultRole role) {
  switch (role) {
    case FaultRole::kAllocation: return "allocation";
    case FaultRole::kFree: return "free";
    case FaultRole::kFinder: return "found";
    case FaultRole::kRefusedCall: return "refused_call";
    case FaultRole::kBreak: return "break";
  }
  return "";
}

const char* FaultRoleName(FaultRole role) {
  switch (role) {
    case FaultRole::kAllocation: return "Allocated";
    case FaultRole::kFree: return "Freed";
    case FaultRole::kFinder: return "Found by";
    case FaultRole::kRefusedCall: return "Refused call";
    case FaultRole::kBreak: return "Break";
  }
  return "";
}

// Naming a role again replaces its stack but keeps its place, so a role has at most one entry.
void FaultStacks::Name(FaultRole role, uint32_t stack) {
  for (Named& named : named_) {
    if (named.role == role) {
      named.stack = stack;
      return;
    }
  }
  named_.push_back({role, stack});
}

void FaultStacks::Take(const ProvenanceText& line, StackCaps& caps) {
  switch (line.kind) {
    case ProvenanceKind::kBlock:
      number_ = line.number;
      Name(FaultRole::kAllocation, line.stack);
      return;
    case ProvenanceKind::kFreedAt: Name(FaultRole::kFree, line.stack); return;
    case ProvenanceKind::kFoundAt: Name(FaultRole::kFinder, line.stack); return;
    case ProvenanceKind::kStack:
      // Room for the stacks named so far and one more, the unnamed one: with two roles named,
      // three IDs are kept. Further stack lines still go to the holder.
      if (order_.size() < named_.size() + 1) order_.push_back(line.stack);
      break;
    default: break;
  }
  holder_.Take(line, caps);
}

// Replays the report's stacks as if they were log lines, a stack line with its frame count, then
// frames numbered from 0, so the holder applies the same caps. `order_` is not touched.
void FaultStacks::CopyFrom(const ReportStacks& report, StackCaps& caps) {
  for (const Named& named : named_) {
    const auto stack = report.stacks().find(named.stack);
    if (named.stack == 0 || stack == report.stacks().end()) continue;
    ProvenanceText line;
    line.kind = ProvenanceKind::kStack;
    line.stack = named.stack;
    line.number = static_cast<uint32_t>(stack->second.size());
    holder_.Take(line, caps);
    line.kind = ProvenanceKind::kFrame;
    line.number = 0;
    for (const FrameRef& frame : stack->second) {
      line.module = frame.module;
      line.offset = frame.offset;
      holder_.Take(line, caps);
      ++line.number;
    }
  }
  ProvenanceText module;
  module.kind = ProvenanceKind::kModule;
  for (const auto& [id, entry] : report.modules()) {
    module.module = id;
    module.path = entry.path;
    module.identity = entry.identity;
    module.link = entry.link;
    holder_.Take(module, caps);
  }
}

std::vector<FaultStacks::Named> FaultStacks::Listed() const {
  std::vector<Named> listed;
  size_t next = 0;  // the first stack listed that no role named so far took
  for (const Named& named : named_) {
    if (named.stack == 0) continue;
    // With 5 and 7 named and 5, 7, 9 listed, `next` ends at 2, and 9 is the unnamed stack. If both
    // roles share stack 5 and the list is 5, 9, it advances once and still finds 9.
    if (next < order_.size() && order_[next] == named.stack) ++next;
    if (holder_.stacks().count(named.stack) != 0) listed.push_back(named);
  }
  if (expectsUnnamed_ && next < order_.size()) listed.push_back({unnamed_, order_[next]});
  return listed;
}

}  // namespace hoardex_leaks
