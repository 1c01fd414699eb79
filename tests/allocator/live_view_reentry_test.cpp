// The live view and the heap's check while their own lines reach a listener that calls
// the allocator: on another thread, which must never wait for the writer while the
// writer waits for it, and on the writing thread, whose frees must not change what the
// lines list or take memory that the call still reads.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics_fixture.h"
#include "log/report_texts.h"
#include "platform.h"
#include "support/environment.h"
#include "support/watchdog.h"

namespace kavro_test {
namespace {

using Kavro::IHoardex;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace report = Kavro::ReportText;

class LiveViewReentryTest : public DiagnosticsTest {};

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::vector<void*> Ascending(std::vector<void*> blocks) {
  std::sort(blocks.begin(), blocks.end(), [](void* a, void* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
  });
  return blocks;
}

constexpr uint32_t kSize = 24;

TEST_F(LiveViewReentryTest, AListenerThatAllocatesOnAnotherThreadNeverStopsTheWriter) {
  // On one thread the live view or the check writes its lines; on another, refused frees
  // reach a listener that takes a note with Alloc and gives it back. Debugger output
  // may run its listeners under one lock of the process.
  enum class Call { kReportSince, kCheckGuards, kCheckQuarantine };
  struct Case {
    const char* setting;
    Call call;
  };
  const Case cases[] = {{"", Call::kReportSince},
                        {"numbers=1", Call::kReportSince},
                        {"guards=16", Call::kCheckGuards},
                        {"quarantine=1048576", Call::kCheckQuarantine}};
  constexpr int kRounds = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScopedEnvironment options(kOptions, c.setting);
    IHoardex* allocator = CreateWithDiagnostics();
    const uint32_t mark = diagnostics->Checkpoint();
    auto* block = static_cast<unsigned char*>(allocator->Alloc(0x2002, kSize));
    ASSERT_NE(block, nullptr);
    if (c.call == Call::kCheckQuarantine) allocator->Free(block);

    std::atomic<DWORD> refusingThread{0};
    std::atomic<int> wrongResults{0};
    capture.SetHook([&](const std::string&) {
      if (GetCurrentThreadId() != refusingThread.load()) return;
      void* note = allocator->Alloc(0x900, 16);
      if (note == nullptr || allocator->Free(note) != 1) wrongResults.fetch_add(1);
    });
    std::atomic<int> reports{0};
    std::atomic<int> refusals{0};
    std::thread writer([&] {
      for (int i = 0; i < kRounds; ++i) {
        bool right = false;
        if (c.call == Call::kReportSince) {
          // The listener's notes may be listed too, while they live.
          right = diagnostics->ReportSince(mark) >= 1;
        } else {
          // Damaged anew each time: the check mends what it reports.
          block[c.call == Call::kCheckGuards ? kSize : 0] ^= 1;
          right = diagnostics->CheckHeap() == 1;
        }
        if (!right) wrongResults.fetch_add(1);
        reports.fetch_add(1);
      }
    });
    std::thread refuser([&] {
      refusingThread.store(GetCurrentThreadId());
      int local = 0;
      for (int i = 0; i < kRounds; ++i) {
        if (allocator->Free(&local) != 0) wrongResults.fetch_add(1);
        refusals.fetch_add(1);
      }
    });
    AwaitOrExit([&] { return reports.load() == kRounds && refusals.load() == kRounds; }, 20,
                [&] {
                  return std::string(c.setting) + ": " + std::to_string(reports.load()) + " of " +
                         std::to_string(kRounds) + " reports, " + std::to_string(refusals.load()) +
                         " of " + std::to_string(kRounds) + " refused frees";
                });
    writer.join();
    refuser.join();
    capture.SetHook(nullptr);
    EXPECT_EQ(wrongResults.load(), 0);
    if (c.call != Call::kCheckQuarantine) {
      EXPECT_EQ(allocator->Free(block), 1);
    }
    capture.Clear();
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(), IsEmpty());
  }
}

TEST_F(LiveViewReentryTest, ReportSinceListsWhatWasThereWhenAListenerFreesEachListedBlock) {
  for (const char* setting : {"", "numbers=1"}) {
    SCOPED_TRACE(setting);
    const bool numbered = setting[0] != '\0';
    ScopedEnvironment options(kOptions, setting);
    IHoardex* allocator = CreateWithDiagnostics();
    void* before = allocator->Alloc(0x2002, 16);
    const uint32_t mark = diagnostics->Checkpoint();
    constexpr int kListed = 200;
    std::vector<void*> blocks;
    std::vector<uint32_t> sizes;
    for (int i = 0; i < kListed; ++i) {
      sizes.push_back(8 + static_cast<uint32_t>(i % 50));
      blocks.push_back(allocator->Alloc(0x3003, sizes.back()));
    }
    const std::vector<void*> ascending = Ascending(blocks);
    std::vector<std::string> expected = {ErrorText(report::kLeakSeparator),
                                         Line(report::kCheckpointFormat, mark, kListed)};
    for (void* block : ascending) {
      const size_t i =
          static_cast<size_t>(std::find(blocks.begin(), blocks.end(), block) - blocks.begin());
      expected.push_back(RecordText(0x3003, sizes[i], block));
      // The block made before the mark is number 1.
      if (numbered) expected.push_back(Number(static_cast<unsigned>(i) + 2));
    }
    expected.push_back(ErrorText(report::kLeakSeparator));

    size_t freed = 0;
    int wrongResults = 0;
    capture.SetHook([&](const std::string& text) {
      if (!Contains(text, report::kRecordCreatorText) || freed == ascending.size()) return;
      if (allocator->Free(ascending[freed++]) != 1) ++wrongResults;
    });
    EXPECT_EQ(diagnostics->ReportSince(mark), kListed);
    capture.SetHook(nullptr);
    EXPECT_EQ(freed, ascending.size());
    EXPECT_EQ(wrongResults, 0);
    EXPECT_THAT(capture.Texts(), ElementsAreArray(expected));
    capture.Clear();
    allocator->Free(before);
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(), IsEmpty());
  }
}

TEST_F(LiveViewReentryTest, CheckHeapIsWholeWhenAListenerFreesBlocksOnADamagedGuardLine) {
  ScopedEnvironment options(kOptions, "guards=16");
  IHoardex* allocator = CreateWithDiagnostics();
  // Enough blocks in one region that freeing most of them shrinks its table.
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 300; ++i)
    blocks.push_back(static_cast<unsigned char*>(allocator->Alloc(0x2002, kSize)));
  unsigned char* const damaged = blocks[0];
  damaged[kSize] = 0;
  int wrongResults = 0;
  bool freedOnce = false;
  capture.SetHook([&](const std::string& text) {
    if (!Contains(text, report::kDamagedGuardText) || freedOnce) return;
    freedOnce = true;
    for (size_t i = 100; i < blocks.size(); ++i) {
      if (allocator->Free(blocks[i]) != 1) ++wrongResults;
    }
  });
  EXPECT_EQ(diagnostics->CheckHeap(), 1);
  capture.SetHook(nullptr);
  EXPECT_TRUE(freedOnce);
  EXPECT_EQ(wrongResults, 0);
  EXPECT_THAT(capture.Texts(), ElementsAreArray({Damaged(0x2002, kSize, damaged, report::kBackSide,
                                                         1, report::kFoundByCheck)}));
  capture.Clear();
  for (size_t i = 0; i < 100; ++i) allocator->Free(blocks[i]);
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
}

TEST_F(LiveViewReentryTest, CheckHeapIsWholeWhenAListenerFreesABlockIntoTheQuarantine) {
  struct Case {
    const char* setting;
    int held;
    uint32_t size;
  };
  // The free from the line pushes the oldest block out; it fills the ring, which grows.
  const Case cases[] = {{"quarantine=256", 4, 64}, {"quarantine=1048576", 64, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScopedEnvironment options(kOptions, c.setting);
    IHoardex* allocator = CreateWithDiagnostics();
    void* extra = allocator->Alloc(0x3003, c.size);
    std::vector<unsigned char*> held;
    for (int i = 0; i < c.held; ++i)
      held.push_back(static_cast<unsigned char*>(allocator->Alloc(0x2002, c.size)));
    std::vector<std::string> expected;
    for (unsigned char* block : held) {
      allocator->Free(block);
      block[1] = 0;
      expected.push_back(Written(0x2002, c.size, block, 1, report::kFoundByCheck));
    }
    int wrongResults = 0;
    bool freedOnce = false;
    capture.SetHook([&](const std::string& text) {
      if (!Contains(text, report::kWrittenAfterFreeText) || freedOnce) return;
      freedOnce = true;
      if (allocator->Free(extra) != 1) ++wrongResults;
    });
    EXPECT_EQ(diagnostics->CheckHeap(), c.held);
    capture.SetHook(nullptr);
    EXPECT_TRUE(freedOnce);
    EXPECT_EQ(wrongResults, 0);
    EXPECT_THAT(capture.Texts(), ElementsAreArray(expected));
    capture.Clear();
    // Mended under the check: neither leaving the quarantine nor the end finds them again.
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(), IsEmpty());
  }
}

}  // namespace
}  // namespace kavro_test
