// CreateComponent when no memory is left for a registry record. The test executable
// replaces the global allocation functions, which the loaded module's free store calls
// resolve to, and makes one allocation fail on demand.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gmock/gmock.h>
#include "shell_fixture.h"

namespace {
std::atomic<int> failNextAllocations{0};
}

void* operator new(std::size_t size) {
  int pending = failNextAllocations.load();
  while (pending > 0 && !failNextAllocations.compare_exchange_weak(pending, pending - 1)) {
  }
  if (pending > 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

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
