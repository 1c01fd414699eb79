// stats=1 alone: a peak is never more than what was live at once, even when the memory
// of a freed block is handed out again before its Free has returned.
#include <atomic>
#include <chrono>
#include <thread>

#include "allocator_fixture.h"
#include "kavro/hoardex_diagnostics.h"
#include "replaced_free_store.h"
#include "support/environment.h"

namespace kavro_test {
namespace {

TEST_F(AllocatorTest, APeakCountsNoFreedBlockWhoseMemoryIsAlreadyHandedOutAgain) {
  ScopedEnvironment options("HOARDEX_OPTIONS", "stats=1");
  Kavro::IHoardex* allocator = Create();
  Kavro::IHoardexDiagnostics* diagnostics =
      module.Export<Kavro::GetHoardexDiagnosticsFn>("GetHoardexDiagnostics")();
  ASSERT_NE(diagnostics, nullptr);
  constexpr uint32_t kSize = 64;
  // Once the first block's memory is back in the free store, another thread makes the
  // next block, and the free store waits for it before it returns to the Free.
  std::atomic<bool> givenBack{false};
  std::atomic<bool> made{false};
  void* second = nullptr;
  std::thread other([&] {
    while (!givenBack.load()) std::this_thread::yield();
    second = allocator->Alloc(0x2002, kSize);
    made.store(true);
  });
  StartPooling(kSize, [&] {
    if (givenBack.exchange(true)) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!made.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  });
  void* first = allocator->Alloc(0x2002, kSize);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(allocator->Free(first), 1);
  other.join();
  ASSERT_TRUE(made.load());
  ASSERT_NE(second, nullptr);

  Kavro::HoardexCreatorStatistics figures;
  EXPECT_EQ(diagnostics->GetCreatorStatistics(0x2002, &figures), Kavro::kHoardexFullStatistics);
  EXPECT_EQ(figures.blocks, 1u);
  EXPECT_EQ(figures.bytes, kSize);
  EXPECT_EQ(figures.peakBytes, kSize);
  EXPECT_EQ(figures.allocations, 2u);
  EXPECT_EQ(allocator->Free(second), 1);
  StopPooling();
  allocator->Release(1);
  EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
}  // namespace kavro_test
