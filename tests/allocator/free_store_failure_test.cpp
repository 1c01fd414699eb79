// Alloc when the free store fails. The test executable replaces the global allocation
// functions, which the loaded module's calls resolve to, and fails them on demand: the
// array forms give the blocks, the single forms the records' nodes.
#include <atomic>
#include <cstdlib>
#include <new>

#include "allocator_fixture.h"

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

}  // namespace
}  // namespace kavro_test
