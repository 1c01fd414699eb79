// Alloc when the free store fails: the test executable's allocation functions fail on
// demand (replaced_free_store.h).
#include <algorithm>
#include <new>

#include "allocator_fixture.h"
#include "log/report_texts.h"
#include "replaced_free_store.h"

namespace kavro_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST_F(AllocatorTest, NoMemoryForTheBlockOrItsRecordFailsTheRequestWhole) {
  Kavro::IHoardex* allocator = Create();
  void* kept = allocator->Alloc(3, 16);
  ASSERT_NE(kept, nullptr);
  for (std::atomic<int>* failing : {&failArrays, &failSingles}) {
    capture.Clear();
    failing->store(1);
    EXPECT_EQ(allocator->Alloc(1, 64), nullptr);
    EXPECT_EQ(failing->load(), 0) << "the failure was not reached";
    EXPECT_THAT(capture.Texts(), ElementsAre(ErrorText("Memory alloc fail!")));
  }
  capture.Clear();
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport({RecordText(3, 16, kept)})));
  delete[] static_cast<unsigned char*>(kept);
}

TEST_F(AllocatorTest, WithoutMemoryForItsCopyTheLeakReportFreezesTheRecordsItLists) {
  Kavro::IHoardex* allocator = Create();
  std::vector<void*> blocks;
  for (uint32_t i = 0; i < 300; ++i) blocks.push_back(allocator->Alloc(0x40 + i, 8 + i));
  std::vector<void*> ascending = blocks;
  std::sort(ascending.begin(), ascending.end(), [](void* a, void* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
  });
  // At each record line a listener frees that line's block twice, frees a pointer that
  // was never handed out and asks for a new block.
  std::vector<std::string> records;
  for (void* block : ascending) {
    const uint32_t i =
        static_cast<uint32_t>(std::find(blocks.begin(), blocks.end(), block) - blocks.begin());
    records.push_back(RecordText(0x40 + i, 8 + i, block));
  }
  int foreign = 0;
  std::vector<std::string> report;
  for (const std::string& line : LeakReport(records)) {
    report.push_back(line);
    if (line.find(Kavro::ReportText::kRecordCreatorText) == std::string::npos) continue;
    report.push_back(ForeignFreeText(&foreign));
    report.push_back(ErrorText("Memory alloc fail!"));
  }
  std::vector<int32_t> results;
  size_t next = 0;
  capture.SetHook([&](const std::string& text) {
    if (text.find(Kavro::ReportText::kRecordCreatorText) == std::string::npos) return;
    void* block = ascending[next++];
    results.push_back(allocator->Free(block));
    results.push_back(allocator->Free(block));
    results.push_back(allocator->Free(&foreign));
    results.push_back(allocator->Alloc(1, 16) == nullptr ? 0 : 1);
  });
  capture.Clear();
  failSingles.store(1);  // the report's copy
  allocator->Release(1);
  capture.SetHook(nullptr);
  EXPECT_EQ(failSingles.load(), 0) << "the failure was not reached";

  // The count line agrees with the lines; each freed block stays allocated and listed,
  // so its second Free is answered as its first; the new block was refused whole.
  EXPECT_THAT(capture.Texts(), ElementsAreArray(report));
  std::vector<int32_t> expected;
  for (size_t i = 0; i < blocks.size(); ++i) expected.insert(expected.end(), {1, 1, 0, 0});
  EXPECT_EQ(results, expected);
  for (void* block : blocks) delete[] static_cast<unsigned char*>(block);
}

}  // namespace
}  // namespace kavro_test
