/*
 * Judges how the factory module was reached from two records, the double's journal and the
 * captured debugger output, after one create, allocate and free round. The allocator stays alive
 * until TearDown releases it.
 */
#include "located_factory_fixture.h"

namespace kavro_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

void LocatedFactoryTest::TearDown() {
  if (allocator != nullptr) allocator->Release(1);
}

void LocatedFactoryTest::CreateWithRegistryPath(const std::string& registryPath, bool located) {
  EXPECT_EQ(exports.SetDLLRegistry(registryPath.c_str()), 0);
  allocator =
      static_cast<Kavro::IHoardex*>(exports.CreateComponent(Kavro::kHoardexComponentId, 0x51));
  // A failure here leaves only this helper, before the null pointer is used; TearDown checks for
  // null too.
  ASSERT_NE(allocator, nullptr);
  void* block = allocator->Alloc(0x51, 64);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(allocator->Free(block), 1);
  if (located) {
    // Exactly one entry may match, so a second query fails too.
    EXPECT_THAT(factory.JournalEntries("factory.QueryComponent"),
                ElementsAre("factory.QueryComponent(361," + registryPath + ")"));
    EXPECT_THAT(factory.JournalEntries("client.RegisterInstance"), SizeIs(1));
    EXPECT_THAT(capture.Texts(), IsEmpty());
  } else {
    EXPECT_THAT(capture.Texts(), ElementsAre("[Kavro_Error] Load Quorvel.dll Fail.\n"));
    EXPECT_THAT(factory.JournalEntries("factory.QueryComponent"), IsEmpty());
    EXPECT_THAT(factory.JournalEntries("client.RegisterInstance"), IsEmpty());
  }
}

}  // namespace kavro_test
