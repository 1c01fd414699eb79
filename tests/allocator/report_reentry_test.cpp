// A debugger-output listener that calls the allocator while the forced release reports
// its leaks: on the reporting thread, which holds every shard. The report is still the
// list of what was recorded when it began, and the calls are served.
#include <algorithm>
#include <cstring>

#include "allocator_fixture.h"
#include "log/report_texts.h"

namespace kavro_test {
namespace {

using ::testing::ElementsAreArray;

struct Leaked {
  void* block;
  uint32_t creatorId;
  uint32_t size;
  bool freedByListener;
};

TEST_F(AllocatorTest, AListenerAllocatesAndFreesWhileTheLeakReportIsWritten) {
  Kavro::IHoardex* allocator = Create();
  constexpr int kLeaked = 3000;
  std::vector<Leaked> leaked;
  for (int i = 0; i < kLeaked; ++i) {
    const uint32_t size = 8 + static_cast<uint32_t>(i % 200);
    const uint32_t creatorId = 0x500u + static_cast<uint32_t>(i % 7);
    void* block = allocator->Alloc(creatorId, size);
    ASSERT_NE(block, nullptr);
    leaked.push_back({block, creatorId, size, false});
  }
  std::vector<Leaked> ascending = leaked;
  std::sort(ascending.begin(), ascending.end(), [](const Leaked& a, const Leaked& b) {
    return reinterpret_cast<uintptr_t>(a.block) < reinterpret_cast<uintptr_t>(b.block);
  });
  std::vector<std::string> lines;
  for (const Leaked& l : ascending) lines.push_back(RecordText(l.creatorId, l.size, l.block));

  // At each record line: two new blocks, which grow the tables, one of them freed again
  // at once, and every other leaked block freed, which shrinks them.
  std::vector<void*> kept;
  size_t lineIndex = 0;
  int64_t wrongResults = 0;
  capture.SetHook([&](const std::string& text) {
    if (text.find(Kavro::ReportText::kRecordCreatorText) == std::string::npos) return;
    void* first = allocator->Alloc(0x900, 48);
    void* second = allocator->Alloc(0x901, 16);
    if (first == nullptr || second == nullptr || allocator->Free(second) != 1) ++wrongResults;
    kept.push_back(first);
    Leaked& victim = leaked[lineIndex++];
    if (lineIndex % 2 == 0) {
      if (allocator->Free(victim.block) != 1) ++wrongResults;
      victim.freedByListener = true;
    }
  });
  allocator->Release(1);
  capture.SetHook(nullptr);

  EXPECT_EQ(wrongResults, 0);
  EXPECT_EQ(lineIndex, static_cast<size_t>(kLeaked));
  EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport(lines)));
  // The allocator has gone: what it did not give back stays allocated.
  for (const Leaked& l : leaked) {
    if (!l.freedByListener) delete[] static_cast<unsigned char*>(l.block);
  }
  for (void* block : kept) delete[] static_cast<unsigned char*>(block);
}

}  // namespace
}  // namespace kavro_test
