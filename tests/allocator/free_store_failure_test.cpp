// Alloc when the free store fails. The test executable replaces the global allocation
// functions, which the loaded module's calls resolve to, and fails them on demand: the
// array forms give the blocks, the single forms the records' nodes.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "allocator_fixture.h"
#include "log/report_texts.h"

namespace {

std::atomic<int> failArrays{0};
std::atomic<int> failSingles{0};

bool ShouldFail(std::atomic<int>& pending) {
  int count = pending.load();
  while (count > 0 && !pending.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0;
}

void* Allocate(std::size_t size, std::atomic<int>& pending) {
  return ShouldFail(pending) ? nullptr : std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = Allocate(size, failSingles)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = Allocate(size, failArrays)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, failSingles);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, failArrays);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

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
