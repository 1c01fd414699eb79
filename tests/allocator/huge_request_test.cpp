// A request the free store of a 32-bit process cannot meet.
#include "allocator_fixture.h"

namespace kavro_test {
namespace {

using ::testing::ElementsAre;

TEST_F(AllocatorTest, ARequestBeyondTheAddressSpaceFailsAndReports) {
  Kavro::IHoardex* allocator = Create();
  EXPECT_EQ(allocator->Alloc(1, 0xFFFFFFF0u), nullptr);
  EXPECT_THAT(capture.Texts(), ElementsAre(ErrorText("Memory alloc fail!")));
  capture.Clear();
  allocator->Release(1);
  EXPECT_TRUE(capture.Texts().empty());  // nothing was recorded
}

}  // namespace
}  // namespace kavro_test
