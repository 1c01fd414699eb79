// The diagnostics settings through the real module: their problems, allocation numbers,
// stacks, the break at one allocation, and the lines they add to the reports.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>
#include <utility>

#include "diagnostics_fixture.h"
#include "log/report_texts.h"
#include "platform.h"
#include "support/environment.h"
#include "support/files.h"

namespace kavro_test {
namespace {

using Kavro::IHoardex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace report = Kavro::ReportText;

// The settings of numbers, stacks and the break.
class ProvenanceTest : public DiagnosticsTest {
 protected:
  explicit ProvenanceTest(Handover handover = Handover::kHandOver) : DiagnosticsTest(handover) {}
};

// Allocates from a frame of the test's own, which the stack must start in.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void* AllocateInFrame(IHoardex* allocator, uint32_t creatorId) {
  void* block = allocator->Alloc(creatorId, 24);
  // Keeps the call from being a tail call, so that this frame stays on the stack.
  asm volatile("" ::: "memory");
  return block;
}

// Called through a pointer, so that every call runs this one copy of the function.
void* (*volatile const AllocateHere)(IHoardex*, uint32_t) = &AllocateInFrame;

TEST_F(ProvenanceTest, EachBadSettingGivesItsLineAndIsLeftOut) {
  struct Case {
    const char* options;
    std::string line;
  };
  const std::string source = kOptions;
  const auto unknown = [&source](const char* key) {
    return Line(report::kUnknownOptionFormat, key, source.c_str());
  };
  const auto bad = [&source](const char* value, const char* key) {
    return Line(report::kBadOptionValueFormat, value, key, source.c_str());
  };
  const Case cases[] = {
      {"stak=16", unknown("stak")},
      {"=1", unknown("")},
      {"numbers=2", bad("2", "numbers")},
      {"numbers", bad("", "numbers")},
      {"numbers=", bad("", "numbers")},
      {"stacks=65", bad("65", "stacks")},
      {"stacks=-1", bad("-1", "stacks")},
      {"stacks= 4", bad(" 4", "stacks")},
      {"stacks=0x10", bad("0x10", "stacks")},
      {"sample=0", bad("0", "sample")},
      {"sample=4294967296", bad("4294967296", "sample")},
      {"stack_creators=0x2002,,0x3003", bad("0x2002,,0x3003", "stack_creators")},
      {"stack_creators=0xZZ", bad("0xZZ", "stack_creators")},
      {"stack_creators=", bad("", "stack_creators")},
      {"break=1.5", bad("1.5", "break")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ScopedEnvironment options(kOptions, c.options);
    IHoardex* allocator = Create();
    EXPECT_THAT(capture.Texts(), ElementsAre(c.line));
    capture.Clear();
    void* block = Kept(allocator->Alloc(0x10, 8), 0);
    allocator->Release(1);
    // Left out: the report is the plain one.
    EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport({RecordText(0x10, 8, block)})));
    capture.Clear();
  }
}

TEST_F(ProvenanceTest, TheRestOfTheSettingsStillApply) {
  ScopedEnvironment options(kOptions, "stak=1::numbers=1:sample=x:");
  IHoardex* allocator = Create();
  EXPECT_THAT(capture.Texts(),
              ElementsAre(Line(report::kUnknownOptionFormat, "stak", kOptions),
                          Line(report::kBadOptionValueFormat, "x", "sample", kOptions)));
  capture.Clear();
  void* block = Kept(allocator->Alloc(0x10, 8));
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(),
              ElementsAreArray(LeakReportOf(
                  1, {RecordText(0x10, 8, block), Line(report::kBlockProvenanceFormat, 1u, 0u)})));
}

TEST_F(ProvenanceTest, NothingOrAnEmptyVariableGivesThePlainReport) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty);
    std::unique_ptr<ScopedEnvironment> options;
    if (empty) options = std::make_unique<ScopedEnvironment>(kOptions, "");
    IHoardex* allocator = Create();
    void* first = Kept(allocator->Alloc(0x2002, 128), 0);
    void* second = Kept(allocator->Alloc(0x3003, 256), 0);
    void* interior = static_cast<char*>(first) + 1;
    EXPECT_EQ(allocator->Free(interior), 0);
    allocator->Release(1);
    std::vector<std::string> records = {RecordText(0x2002, 128, first),
                                        RecordText(0x3003, 256, second)};
    if (second < first) std::swap(records[0], records[1]);
    std::vector<std::string> expected = {ForeignFreeText(interior)};
    const std::vector<std::string> leaks = LeakReport(records);
    expected.insert(expected.end(), leaks.begin(), leaks.end());
    EXPECT_THAT(capture.Texts(), ElementsAreArray(expected));
    capture.Clear();
  }
}

TEST_F(ProvenanceTest, NumbersFollowTheOrderOfAllocationAndEachRecord) {
  ScopedEnvironment options(kOptions, "numbers=1");
  IHoardex* allocator = Create();
  void* first = Kept(allocator->Alloc(0x2002, 128));
  void* freed = allocator->Alloc(0x2002, 16);
  void* third = Kept(allocator->Alloc(0x3003, 256));
  EXPECT_EQ(allocator->Free(freed), 1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
  allocator->Release(1);
  std::vector<std::string> records = {
      RecordText(0x2002, 128, first), Line(report::kBlockProvenanceFormat, 1u, 0u),
      RecordText(0x3003, 256, third), Line(report::kBlockProvenanceFormat, 3u, 0u)};
  if (third < first) {
    std::swap(records[0], records[2]);
    std::swap(records[1], records[3]);
  }
  EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReportOf(2, records)));
}

// The offset of AllocateHere in the test executable, where frame 0 must fall.
uintptr_t AllocateHereOffset(const ReportedModule& module) {
  return reinterpret_cast<uintptr_t>(AllocateHere) - module.base;
}

TEST_F(ProvenanceTest, AStackStartsAtTheCallerAndNamesItsModule) {
  ScopedEnvironment options(kOptions, "stacks=8");
  IHoardex* allocator = Create();
  for (int i = 0; i < 2; ++i) ASSERT_NE(Kept(AllocateHere(allocator, 0x2002)), nullptr);
  allocator->Release(1);
  const ReportedProvenance reported = ReadProvenance(BareTexts());
  ASSERT_EQ(reported.blocks.size(), 2u);
  // One call site, one stack, listed once.
  EXPECT_NE(reported.blocks[0].second, 0u);
  EXPECT_EQ(reported.blocks[0].second, reported.blocks[1].second);
  ASSERT_EQ(reported.stacks.size(), 1u);
  const ReportedStack& stack = reported.stacks.begin()->second;
  EXPECT_GE(stack.depth, 2u);
  EXPECT_LE(stack.depth, 8u);
  ASSERT_EQ(stack.frames.size(), stack.depth);
  // The allocator's own frames are left out: the first is AllocateHere's.
  const unsigned moduleId = stack.frames[0].first;
  ASSERT_EQ(reported.modules.count(moduleId), 1u);
  const ReportedModule& executable = reported.modules.at(moduleId);
  EXPECT_EQ(executable.path, ExecutablePath());
  EXPECT_NE(executable.identity, report::kNoIdentity);
  const uintptr_t start = AllocateHereOffset(executable);
  EXPECT_GT(stack.frames[0].second, start);
  EXPECT_LT(stack.frames[0].second, start + kLongestFunction);
  // The report's end: the stack, then the module table, then the separator.
  const std::vector<std::string> texts = BareTexts();
  EXPECT_EQ(texts.back(), report::kLeakSeparator);
  EXPECT_EQ(texts[texts.size() - 2].rfind(report::kModuleText, 0), 0u);
}

TEST_F(ProvenanceTest, OnlyTheNamedCreatorsAndOneInNAllocationsGetStacks) {
  ScopedEnvironment options(kOptions, "stacks=4:sample=3:stack_creators=0x2002,12291");
  IHoardex* allocator = Create();
  const uint32_t creators[] = {0x2002, 0x2002, 0x2002, 0x2002, 0x2002, 0x2002, 0x4004, 0x3003};
  for (const uint32_t creator : creators) Kept(AllocateHere(allocator, creator));
  allocator->Release(1);
  ReportedProvenance reported = ReadProvenance(BareTexts());
  ASSERT_EQ(reported.blocks.size(), 8u);
  std::sort(reported.blocks.begin(), reported.blocks.end());
  std::vector<bool> captured;
  for (const auto& block : reported.blocks) captured.push_back(block.second != 0);
  // This thread's 1st, 4th and 7th sampled allocation, among 0x2002's and 0x3003's;
  // 0x4004's (number 7) is not among the creators and takes no turn.
  EXPECT_THAT(captured, ElementsAre(true, false, false, true, false, false, false, true));
}

TEST_F(ProvenanceTest, ARefusedFreeCarriesTheStackOfTheCall) {
  ScopedEnvironment options(kOptions, "stacks=4");
  IHoardex* allocator = Create();
  int local = 0;
  EXPECT_EQ(allocator->Free(&local), 0);
  const std::vector<std::string> texts = BareTexts();
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(capture.Texts()[0], ForeignFreeText(&local));
  const ReportedProvenance reported = ReadProvenance(texts);
  ASSERT_EQ(reported.stacks.size(), 1u);
  const ReportedStack& stack = reported.stacks.begin()->second;
  ASSERT_FALSE(stack.frames.empty());
  ASSERT_EQ(reported.modules.count(stack.frames[0].first), 1u);
  EXPECT_EQ(reported.modules.at(stack.frames[0].first).path, ExecutablePath());
  allocator->Release(1);
}

TEST_F(ProvenanceTest, ABreakWithoutADebuggerWritesTheAllocationsStack) {
  ScopedEnvironment options(kOptions, "break=2");
  IHoardex* allocator = Create();
  for (int i = 0; i < 2; ++i) {
    EXPECT_THAT(capture.Texts(), IsEmpty());
    Kept(AllocateHere(allocator, 0x2002));
  }
  EXPECT_EQ(capture.BreakCount(), 0);
  const std::vector<std::string> texts = BareTexts();
  ASSERT_GE(texts.size(), 4u);
  const ReportedProvenance reported = ReadProvenance(texts);
  ASSERT_EQ(reported.stacks.size(), 1u);
  const uint32_t id = reported.stacks.begin()->first;
  char line[128];
  std::snprintf(line, sizeof line, report::kBreakFormat, 2u, id);
  EXPECT_EQ(texts[0], line);
  const ReportedStack& stack = reported.stacks.begin()->second;
  ASSERT_FALSE(stack.frames.empty());
  const ReportedModule& executable = reported.modules.at(stack.frames[0].first);
  EXPECT_EQ(executable.path, ExecutablePath());
  const uintptr_t start = AllocateHereOffset(executable);
  EXPECT_GT(stack.frames[0].second, start);
  EXPECT_LT(stack.frames[0].second, start + kLongestFunction);
  capture.Clear();
  Kept(AllocateHere(allocator, 0x2002));
  EXPECT_THAT(capture.Texts(), IsEmpty());  // allocation 3 goes on quietly
  allocator->Release(1);
}

TEST_F(ProvenanceTest, ABreakWithADebuggerReachesDebugBreak) {
  ScopedEnvironment options(kOptions, "break=1");
  IHoardex* allocator = Create();
  {
    SimulatedDebugger debugger;
    EXPECT_NE(Kept(AllocateHere(allocator, 0x2002)), nullptr);
  }
  EXPECT_EQ(capture.BreakCount(), 1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
  allocator->Release(1);
}

// The module locates the double through a configuration file of the test's own, whose
// [Hoardex] section holds the settings.
class SettingsFileTest : public ProvenanceTest {
 protected:
  SettingsFileTest() : ProvenanceTest(Handover::kLeaveToLocate) {}

  // Writes the file, with these lines in [Hoardex], as the registry path: the source that
  // a bad setting's line names.
  std::string UseSettings(const std::string& lines) {
    const std::string ini =
        scratch_.Write("app.ini", "[361]\nDLL=" + JoinPath(ExecutableDirectory(), "Quorvel.dll") +
                                      "\n[Hoardex]\n" + lines);
    EXPECT_EQ(exports.SetDLLRegistry(ini.c_str()), 0);
    return std::string(report::kOptionsSectionSource) + ini;
  }

 private:
  ScratchDirectory scratch_{"settings-file"};
};

TEST_F(SettingsFileTest, TheConfigurationSectionAppliesAndTheEnvironmentWins) {
  const std::string source = UseSettings("numbers=1\nsample=zero\n");
  {
    IHoardex* allocator = Create();
    EXPECT_THAT(capture.Texts(),
                ElementsAre(Line(report::kBadOptionValueFormat, "zero", "sample", source.c_str())));
    capture.Clear();
    void* block = Kept(allocator->Alloc(0x10, 8));
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(),
                ElementsAreArray(LeakReportOf(1, {RecordText(0x10, 8, block),
                                                  Line(report::kBlockProvenanceFormat, 1u, 0u)})));
    capture.Clear();
  }
  {
    ScopedEnvironment options(kOptions, "numbers=0:sample=2");
    IHoardex* allocator = Create();
    EXPECT_THAT(capture.Texts(), IsEmpty());
    void* block = Kept(allocator->Alloc(0x10, 8), 0);
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport({RecordText(0x10, 8, block)})));
  }
}

// Each key of the file that is not a setting has its line, as from the environment, in
// the file's order; names match whatever their case, and only a key's first line counts.
// The list of keys is longer than a first read of it holds.
TEST_F(SettingsFileTest, EachUnknownKeyInTheFileIsReported) {
  std::string lines = "stak=3\nstack=16\nStacks=2\n";
  for (int i = 0; i < 200; ++i) lines += "numbers=" + std::to_string(i % 2) + "\n";
  const std::string source = UseSettings(lines + "after_the_list=1\n");
  ScopedEnvironment options(kOptions, "stak=1");
  IHoardex* allocator = Create();
  EXPECT_THAT(capture.Texts(),
              ElementsAre(Line(report::kUnknownOptionFormat, "stak", source.c_str()),
                          Line(report::kUnknownOptionFormat, "stack", source.c_str()),
                          Line(report::kUnknownOptionFormat, "after_the_list", source.c_str()),
                          Line(report::kUnknownOptionFormat, "stak", kOptions)));
  capture.Clear();
  // Stacks=2 applies.
  Kept(AllocateHere(allocator, 0x10));
  allocator->Release(1);
  const ReportedProvenance reported = ReadProvenance(BareTexts());
  ASSERT_EQ(reported.blocks.size(), 1u);
  EXPECT_NE(reported.blocks[0].second, 0u);
  ASSERT_EQ(reported.stacks.size(), 1u);
  EXPECT_EQ(reported.stacks.begin()->second.depth, 2u);
}

// A value longer than a first read of it holds is read whole: the last creators named
// are among those whose stacks are taken, and no creator is read from a cut ID.
TEST_F(SettingsFileTest, ALongValueIsReadWhole) {
  std::string creators;
  for (uint32_t id = 1000; id < 1300; ++id)
    creators += (creators.empty() ? "" : ",") + std::to_string(id);
  ASSERT_EQ(creators.size(), 1499u);
  UseSettings("stacks=4\nstack_creators=" + creators + "\n");
  IHoardex* allocator = Create();
  EXPECT_THAT(capture.Texts(), IsEmpty());
  for (const uint32_t creator : {1299u, 1204u, 120u, 1000u}) Kept(AllocateHere(allocator, creator));
  allocator->Release(1);
  ReportedProvenance reported = ReadProvenance(BareTexts());
  ASSERT_EQ(reported.blocks.size(), 4u);
  std::sort(reported.blocks.begin(), reported.blocks.end());
  std::vector<bool> captured;
  for (const auto& block : reported.blocks) captured.push_back(block.second != 0);
  EXPECT_THAT(captured, ElementsAre(true, true, false, true));
}

// A host that hands the factory module over has the module read no configuration: the
// file of the registry path holds settings, and only the environment's apply.
TEST_F(ProvenanceTest, AfterAHandoverOnlyTheEnvironmentApplies) {
  ScratchDirectory scratch("handover-settings");
  const std::string ini = scratch.Write("app.ini", "[Hoardex]\nnumbers=1\nsample=zero\nstak=1\n");
  ASSERT_EQ(exports.SetDLLRegistry(ini.c_str()), 0);
  {
    IHoardex* allocator = Create();
    void* block = Kept(allocator->Alloc(0x10, 8), 0);
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(), ElementsAreArray(LeakReport({RecordText(0x10, 8, block)})));
    capture.Clear();
  }
  {
    ScopedEnvironment options(kOptions, "numbers=1");
    IHoardex* allocator = Create();
    void* block = Kept(allocator->Alloc(0x10, 8));
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(),
                ElementsAreArray(LeakReportOf(1, {RecordText(0x10, 8, block),
                                                  Line(report::kBlockProvenanceFormat, 1u, 0u)})));
  }
}

// Threads keep stacks at once: each distinct stack once, every block numbered once.
TEST_F(ProvenanceTest, ThreadsShareTheStackTable) {
  ScopedEnvironment options(kOptions, "stacks=8");
  IHoardex* allocator = Create();
  constexpr int kThreads = 8;
  constexpr int kBlocks = 500;
  std::vector<std::vector<void*>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([allocator, &kept, t] {
      for (int i = 0; i < kBlocks; ++i) {
        void* block = AllocateHere(allocator, 0x2002);
        if (i % 2 == 0) {
          allocator->Free(block);
        } else {
          kept[t].push_back(block);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<void*>& blocks : kept) {
    for (void* block : blocks) Kept(block);
  }
  allocator->Release(1);
  const ReportedProvenance reported = ReadProvenance(BareTexts());
  ASSERT_EQ(reported.blocks.size(), size_t{kThreads} * kBlocks / 2);
  std::set<uint32_t> numbers;
  for (const auto& [number, stack] : reported.blocks) {
    numbers.insert(number);
    EXPECT_EQ(reported.stacks.count(stack), 1u);
  }
  EXPECT_EQ(numbers.size(), reported.blocks.size());
  EXPECT_LE(*numbers.rbegin(), uint32_t{kThreads} * kBlocks);
  // One call site: the threads' stacks differ only below it, where each thread began.
  for (const auto& [id, stack] : reported.stacks) {
    EXPECT_EQ(reported.modules.at(stack.frames[0].first).path, ExecutablePath());
  }
}

}  // namespace
}  // namespace kavro_test
