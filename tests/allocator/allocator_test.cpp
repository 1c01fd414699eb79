#include <algorithm>
#include <cstring>

#include "allocator_fixture.h"
#include "context/debug_message.h"

namespace kavro_test {
namespace {

using Kavro::FormatAddress;
using Kavro::HexCase;
using Kavro::IHoardex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST_F(AllocatorTest, TheModuleServesOneClassTheAllocator) {
  EXPECT_EQ(exports.GetComponentIDs(nullptr, 0), 1u);
  uint32_t ids[8] = {};
  EXPECT_EQ(exports.GetComponentIDs(ids, 8), 1u);
  EXPECT_EQ(ids[0], 3u);
  EXPECT_EQ(ids[1], 0u);
  IHoardex* allocator = Create();
  ASSERT_NE(allocator, nullptr);
  EXPECT_EQ(allocator->GetComponentID(), 3u);
  EXPECT_EQ(allocator->GetClassConstant(), 1);
  EXPECT_EQ(allocator->GetAutoFree(), 0);
  allocator->Release(1);
}

TEST_F(AllocatorTest, TwoCreationsShareOneInstanceRegisteredOnce) {
  IHoardex* first = Create(0x10);
  EXPECT_EQ(Create(0x20), first);
  EXPECT_THAT(factory.JournalEntries("client.RegisterInstance"),
              ElementsAre("client.RegisterInstance(3," +
                          std::string(FormatAddress(first, HexCase::kUpper).digits) + ")"));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);
  first->Release(1);
}

TEST_F(AllocatorTest, SizeZeroAndNullAreSilent) {
  IHoardex* allocator = Create();
  EXPECT_EQ(allocator->Alloc(7, 0), nullptr);
  EXPECT_EQ(allocator->Free(nullptr), 1);
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), IsEmpty());  // no message and no record to report
}

TEST_F(AllocatorTest, ASecondFreeIsRefusedAndReported) {
  IHoardex* allocator = Create();
  void* block = allocator->Alloc(1, 32);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(allocator->Free(block), 1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
  EXPECT_EQ(allocator->Free(block), 0);
  EXPECT_THAT(capture.Texts(), ElementsAre(ForeignFreeText(block)));
  allocator->Release(1);
}

TEST_F(AllocatorTest, AnInteriorPointerIsRefusedAndTheBlockKept) {
  IHoardex* allocator = Create();
  auto* block = static_cast<unsigned char*>(allocator->Alloc(5, 16));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 16);
  EXPECT_EQ(allocator->Free(block + 1), 0);
  EXPECT_THAT(capture.Texts(), ElementsAre(ForeignFreeText(block + 1)));
  EXPECT_EQ(block[15], 0xAB);
  capture.Clear();
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport({RecordText(5, 16, block)})));
  delete[] block;  // still allocated after the allocator went
}

TEST_F(AllocatorTest, AnAddressHandedOutAgainReplacesItsRecord) {
  IHoardex* allocator = Create();
  void* const first = allocator->Alloc(1, 24);
  delete[] static_cast<unsigned char*>(first);  // behind the allocator's back
  // The free store hands the address out again, soon, for a request of the same size.
  std::vector<void*> blocks;
  while (blocks.size() < 1000 && (blocks.empty() || blocks.back() != first)) {
    blocks.push_back(allocator->Alloc(2, 24));
  }
  ASSERT_EQ(blocks.back(), first) << "the free store never handed the address out again";
  std::sort(blocks.begin(), blocks.end(), [](void* a, void* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
  });
  std::vector<std::string> lines;
  for (void* block : blocks) lines.push_back(RecordText(2, 24, block));
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport(lines)));  // one record for `first`
  for (void* block : blocks) delete[] static_cast<unsigned char*>(block);
}

TEST_F(AllocatorTest, TheLeakReportListsBlocksByAscendingAddress) {
  IHoardex* allocator = Create();
  void* blocks[3];
  const uint32_t sizes[3] = {100, 7, 4096};
  for (int i = 0; i < 3; ++i) blocks[i] = allocator->Alloc(0xC0DE0000u + i, sizes[i]);
  std::vector<int> order = {0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return reinterpret_cast<uintptr_t>(blocks[a]) < reinterpret_cast<uintptr_t>(blocks[b]);
  });
  std::vector<std::string> lines;
  for (int i : order) lines.push_back(RecordText(0xC0DE0000u + i, sizes[i], blocks[i]));
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport(lines)));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  for (void* block : blocks) {
    std::memset(block, 0, 1);  // still allocated: the report freed nothing
    delete[] static_cast<unsigned char*>(block);
  }
}

TEST_F(AllocatorTest, OnlyAForcedReleaseEndsTheAllocator) {
  IHoardex* allocator = Create();
  void* block = allocator->Alloc(9, 8);
  allocator->SetAutoFree(1);
  allocator->Release(0);
  exports.KavroDllFreeMap();
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);
  EXPECT_EQ(allocator->Free(block), 1);  // still alive and serving
  EXPECT_THAT(capture.Texts(), IsEmpty());
  allocator->Release(1);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  EXPECT_THAT(factory.JournalEntries("client.OnModuleIdle"), ::testing::SizeIs(1));
}

TEST_F(AllocatorTest, ACreationAfterTheForcedReleaseBuildsAFreshInstance) {
  IHoardex* first = Create();
  void* block = first->Alloc(1, 8);
  first->Release(1);
  capture.Clear();
  IHoardex* fresh = Create();
  ASSERT_NE(fresh, nullptr);
  // A fresh instance knows nothing of the first one's blocks, and is registered anew.
  EXPECT_EQ(fresh->Free(block), 0);
  EXPECT_THAT(capture.Texts(), ElementsAre(ForeignFreeText(block)));
  EXPECT_THAT(factory.JournalEntries("client.RegisterInstance"), ::testing::SizeIs(2));
  fresh->Release(1);
  delete[] static_cast<unsigned char*>(block);
}

}  // namespace
}  // namespace kavro_test
