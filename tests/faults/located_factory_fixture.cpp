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
  ASSERT_NE(allocator, nullptr);
  void* block = allocator->Alloc(0x51, 64);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(allocator->Free(block), 1);
  if (located) {
    EXPECT_THAT(JournalEntries("factory.QueryComponent"),
                ElementsAre("factory.QueryComponent(361," + registryPath + ")"));
    EXPECT_THAT(JournalEntries("client.RegisterInstance"), SizeIs(1));
    EXPECT_THAT(capture.Texts(), IsEmpty());
  } else {
    EXPECT_THAT(capture.Texts(), ElementsAre("[Kavro_Error] Load Quorvel.dll Fail.\n"));
    EXPECT_THAT(JournalEntries("factory.QueryComponent"), IsEmpty());
    EXPECT_THAT(JournalEntries("client.RegisterInstance"), IsEmpty());
  }
}

std::vector<std::string> LocatedFactoryTest::JournalEntries(const std::string& prefix) const {
  std::vector<std::string> entries;
  for (const std::string& entry : factory.Journal()) {
    if (entry.compare(0, prefix.size(), prefix) == 0) entries.push_back(entry);
  }
  return entries;
}

}  // namespace kavro_test
