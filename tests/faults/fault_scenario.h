// One host session of Hoardex, with the allocator's reports going to the debugger output
// and to a log file under a log lock, run with at most one injected fault: create the
// allocator, allocate six blocks, free two of them, free a foreign pointer, then release
// the allocator from another thread, which must get every lock the session took. What
// the module must report and write follows from which step the fault hit, never from
// what the module did.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "platform.h"
#include "support/expected_texts.h"

namespace kavro_test {

// The scenario's allocations and file operations, counted as the fault injection counts
// them, in a run without a fault.
struct ScenarioCounts {
  std::vector<int64_t> allocationsByStepEnd;  // the count reached at the end of each step
  int64_t fileOperations = 0;
  std::string fileOperationKinds;  // 's' a seek, 'w' a write, in order
};

// The fault to inject: the failAllocation-th allocation, or the failFileOperation-th
// file operation (with writeFault for a write); 0 for none.
struct Fault {
  int64_t failAllocation;
  int64_t failFileOperation;
  kavro_test::WriteFault writeFault;
};

// What the allocator's log helper makes of `text` on the calling thread.
std::string MessageText(const std::string& text);
// The log file line for `message` numbered `number`, with its time of day left open,
// and whether a text matches such patterns (any digit where the time is open).
std::string LinePattern(int32_t number, const std::string& message);
bool MatchesPattern(const std::string& actual, const std::string& pattern);
// True when `work` finishes on another thread within a few seconds, which shows that
// the locks it takes are free. A thread that does not finish is left behind.
bool FinishesOnAnotherThread(const std::function<void()>& work);

// Runs the scenario in freshly loaded modules with the fault injected and checks, with
// gtest expectations, every outcome: results, debugger output, log file, the factory's
// journal, locks. `baseline` is what a run without a fault counted (null for that run
// itself). Returns what this run counted.
ScenarioCounts RunScenario(const Fault& fault, const ScenarioCounts* baseline);

}  // namespace kavro_test
