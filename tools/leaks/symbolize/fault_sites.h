// The stacks of the faults the allocator reported, named as the leak sites are: for each
// listed integrity problem (a damaged guard, a write after free, a block freed twice),
// each refused free followed by its stack and each break without a debugger, its stacks
// by what each stands for, each frame by function and source line when symbolized.
#pragma once

#include <string>
#include <vector>

#include "leak_sites.h"
#include "leak_summary.h"

namespace hoardex_leaks {

struct FaultStack {
  FaultRole role = FaultRole::kAllocation;
  std::string label;  // "Allocated", "Freed", "Found by Free", "Refused call", "Break"
  uint32_t stack = 0;
  NamedStack named;
};

struct NamedFault {
  std::string title;  // "damaged guard (back) of creator 0x00002002, 24 bytes at 0x1000"
  const LineOrigin* origin = nullptr;
  const LinePlace* place = nullptr;
  std::vector<FaultStack> stacks;
};

struct FaultSites {
  std::vector<std::vector<FaultStack>> problems;  // for each listed integrity problem
  std::vector<NamedFault> refusedCalls;           // for each of Summary::refusedCalls
  std::vector<NamedFault> breaks;                 // for each of Summary::breaks
  // Every fault with a stack, in the order above: problems, refused calls, breaks.
  std::vector<NamedFault> all;
};

FaultSites NameFaultStacks(const Summary& summary, Symbolizer* symbolizer);

}  // namespace hoardex_leaks
