// The stack table on its own: one ID per distinct stack, frames kept as module and
// offset, and the memory cap.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "allocator/diagnostics/stack_table.h"
#include "platform.h"

namespace kavro_test {
namespace {

using Kavro::kNoModule;
using Kavro::kNoStack;
using Kavro::StackFrame;
using Kavro::StackTable;

// Addresses no module holds: kept as they are.
void* Fake(uintptr_t value) { return reinterpret_cast<void*>(value); }

TEST(StackTableTest, AStackMetAgainKeepsItsIdAndItsFrames) {
  StackTable table(size_t{1} << 20);
  void* first[] = {Fake(0x10), Fake(0x20), Fake(0x30)};
  // A prefix of the first stack, so matching leading frames alone must not make two stacks equal.
  void* second[] = {Fake(0x10), Fake(0x20)};
  const uint32_t id = table.Intern(first, 3);
  EXPECT_NE(id, kNoStack);
  EXPECT_EQ(table.Intern(first, 3), id);
  const uint32_t other = table.Intern(second, 2);
  EXPECT_NE(other, kNoStack);
  EXPECT_NE(other, id);
  // The depth decides, not the array: with 0 frames there is no stack to record.
  EXPECT_EQ(table.Intern(second, 0), kNoStack);
  StackFrame frames[Kavro::kMaxStackDepth];
  ASSERT_EQ(table.Copy(id, frames), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].module, kNoModule);
    // Without a module the offset is the whole address, so i = 2 expects 0x30.
    EXPECT_EQ(frames[i].offset, 0x10u * (i + 1));
  }
  EXPECT_EQ(table.Copy(id + 1000, frames), 0u);
  std::set<uint32_t> walked;
  // kNoStack both starts and ends the walk; the set leaves the order of the IDs open.
  for (uint32_t at = table.NextId(kNoStack); at != kNoStack; at = table.NextId(at)) {
    walked.insert(at);
  }
  EXPECT_EQ(walked, (std::set<uint32_t>{id, other}));
  EXPECT_EQ(table.DroppedCount(), 0u);
}

TEST(StackTableTest, AFrameInAModuleIsKeptAsItsOffset) {
  StackTable table(size_t{1} << 20);
  // The address of a function in this executable, so it lies inside a loaded module.
  void* frames[] = {reinterpret_cast<void*>(&Fake)};
  const uint32_t id = table.Intern(frames, 1);
  StackFrame kept[Kavro::kMaxStackDepth];
  ASSERT_EQ(table.Copy(id, kept), 1u);
  ASSERT_NE(kept[0].module, kNoModule);
  KavroModuleIdentity module;
  ASSERT_TRUE(table.modules().Copy(kept[0].module, module));
  EXPECT_EQ(module.base + kept[0].offset, reinterpret_cast<uintptr_t>(&Fake));
  char path[260] = {};
  // A null handle asks for the path of the executable itself, which contains Fake.
  GetModuleFileNameA(nullptr, path, sizeof path);
  EXPECT_STREQ(module.path, path);
}

TEST(StackTableTest, StacksBeyondTheCapAreCountedNotKept) {
  constexpr size_t kCap = 16 * size_t{1024};
  StackTable table(kCap);
  uint32_t kept = 0;
  // Each pair (i, i + 1) is distinct, so no Intern here can be answered by an earlier stack, and
  // each of the 4000 is either kept or counted as dropped.
  for (uintptr_t i = 1; i <= 4000; ++i) {
    void* frames[] = {Fake(i), Fake(i + 1)};
    if (table.Intern(frames, 2) != kNoStack) ++kept;
  }
  EXPECT_GT(kept, 0u);
  EXPECT_EQ(kept + table.DroppedCount(), 4000u);
  EXPECT_GT(table.DroppedCount(), 0u);
  // The cap does not cover the module table, so its memory is added to the limit.
  EXPECT_LE(table.MemoryBytes(), kCap + table.modules().MemoryBytes());
  // What was kept before the cap is still found.
  void* first[] = {Fake(1), Fake(2)};
  // The pair from i = 1; a full table must still look up a stack before refusing it.
  EXPECT_NE(table.Intern(first, 2), kNoStack);
}

}  // namespace
}  // namespace kavro_test
