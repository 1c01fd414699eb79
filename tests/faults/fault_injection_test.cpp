// Every allocation of the module and every file operation of its log path, failed in
// turn, each in a session of its own: the module reports what it must, keeps serving,
// loses no block it accepted and leaves no lock held, and the process goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fault_scenario.h"

namespace kavro_test {
namespace {

TEST(FaultInjectionTest, EveryAllocationOfTheModuleFailsInTurn) {
  const ScenarioCounts baseline = RunScenario({0, 0, WriteFault::kFails}, nullptr);
  const int64_t allocations = baseline.allocationsByStepEnd.back();
  // At least the instance, its registry record and each requested block.
  ASSERT_GE(allocations, 2 + 6);
  for (int64_t failAt = 1; failAt <= allocations; ++failAt) {
    SCOPED_TRACE("allocation " + std::to_string(failAt));
    RunScenario({failAt, 0, WriteFault::kFails}, &baseline);
  }
  std::printf("allocation faults injected and survived: %lld\n",
              static_cast<long long>(allocations));
}

TEST(FaultInjectionTest, EveryFileOperationOfTheLogPathFailsInTurn) {
  const ScenarioCounts baseline = RunScenario({0, 0, WriteFault::kFails}, nullptr);
  // A seek, then a write, for each of the eight lines logged.
  ASSERT_EQ(baseline.fileOperationKinds, "swswswswswswswsw");
  int injected = 0;
  for (int64_t failAt = 1; failAt <= baseline.fileOperations; ++failAt) {
    for (WriteFault writeFault : {WriteFault::kFails, WriteFault::kShort}) {
      if (writeFault == WriteFault::kShort && baseline.fileOperationKinds[failAt - 1] != 'w') {
        continue;
      }
      SCOPED_TRACE("file operation " + std::to_string(failAt) +
                   (writeFault == WriteFault::kShort ? ", short write" : ""));
      RunScenario({0, failAt, writeFault}, &baseline);
      ++injected;
    }
  }
  std::printf("file operation faults injected and survived: %d\n", injected);
}

}  // namespace
}  // namespace kavro_test
