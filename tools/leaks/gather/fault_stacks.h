// The stacks of one fault the allocator reported (a damaged guard, a write after free, a
// block freed twice, a refused free, a break at an allocation): the stacks its lines name,
// by what each stands for, with their frames and modules as the lines after them list
// them. A block freed twice lists the refused call's stack unnamed, after those of its
// allocation and its first free; a refused free of an unknown block lists it alone.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "report_stacks.h"

namespace hoardex_leaks {

// What a stack of a fault stands for.
enum class FaultRole { kAllocation, kFree, kFinder, kRefusedCall, kBreak };

// "allocation", "free", "found", "refused_call", "break", as JSON names them.
const char* FaultRoleKey(FaultRole role);
// "Allocated", "Freed", "Found by", "Refused call", "Break", as the text and HTML name them.
const char* FaultRoleName(FaultRole role);

class FaultStacks {
 public:
  struct Named {
    FaultRole role;
    uint32_t stack;  // 0: none
  };

  // A stack the fault's lines name.
  void Name(FaultRole role, uint32_t stack);
  // The stack listed after those named, for the call that has no line of its own.
  void ExpectUnnamed(FaultRole role) { unnamed_ = role, expectsUnnamed_ = true; }
  // A line of the fault's history: a number line, the stacks of its free and of its
  // finder, a stack, a frame, a module.
  void Take(const ProvenanceText& line, StackCaps& caps);
  // Takes the frames of the stacks named from the leak report the fault was found in.
  void CopyFrom(const ReportStacks& report, StackCaps& caps);

  // The stacks named, in the order of their roles, with the unnamed one last; those
  // whose frames are not listed are left out.
  std::vector<Named> Listed() const;
  const ReportStacks& holder() const { return holder_; }
  uint32_t number() const { return number_; }

 private:
  std::vector<Named> named_;
  std::vector<uint32_t> order_;  // the stacks as they were listed
  bool expectsUnnamed_ = false;
  FaultRole unnamed_ = FaultRole::kRefusedCall;
  uint32_t number_ = 0;  // the block's allocation number, 0: none given
  ReportStacks holder_;
};

}  // namespace hoardex_leaks
