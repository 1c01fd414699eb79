// CreateComponent when no memory is left for a registry record. The test executable
// replaces the global allocation functions, which the loaded module's free store calls
// resolve to, and makes one allocation fail on demand.
#include <gmock/gmock.h>

#include "failing_free_store.h"
#include "shell_fixture.h"

namespace kavro_test {
namespace {

using ::testing::ElementsAre;

TEST_F(ShellTest, NoMemoryForARecordReportsAndHandsOutNothing) {
  failNextAllocations = 1;
  EXPECT_EQ(exports.CreateComponent(10, 3), nullptr);
  EXPECT_EQ(failNextAllocations.load(), 0);
  EXPECT_THAT(capture.Texts(), ElementsAre("Kavro[Error]: No memory to record the component.\n",
                                           "Kavro[Error]: ComponentID=10 CreatorID=3"));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  // The module lock was not left held, and the shared instance is recorded once memory
  // is back.
  EXPECT_NE(exports.CreateComponent(10, 4), nullptr);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);
}

}  // namespace
}  // namespace kavro_test
