// The heap's integrity and the live view through the real module: guards checked at
// Free, by CheckHeap and at the leak report, the quarantine, marks and the statistics.
#include <algorithm>
#include <cstring>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "diagnostics_fixture.h"
#include "log/report_texts.h"
#include "support/environment.h"

namespace kavro_test {
namespace {

using Kavro::HoardexCreatorStatistics;
using Kavro::IHoardex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
namespace report = Kavro::ReportText;

// The settings of the heap's integrity and the live view.
class IntegrityTest : public DiagnosticsTest {};

// A byte written just past a block's end, or just before its start.
struct Damage {
  const char* side;
  int offset;  // from the block's start; the block is kSize bytes
};
// A constant expression is needed here: kDamages brace-initialises an int offset from this
// unsigned value, which would be a narrowing error if the compiler could not see that it fits.
constexpr uint32_t kSize = 24;
// Both offsets touch the block, 24 being the first byte after it and -1 the last one before it, so
// they land in the guard even when it is a single byte wide, as with guards=1.
constexpr Damage kDamages[] = {{report::kBackSide, kSize}, {report::kFrontSide, -1}};

// Each round makes an allocator of its own, damages one byte and compares all that was written up
// to and including Release. A second report of the same damage, or a leak record for the block,
// would therefore fail the comparison.
TEST_F(IntegrityTest, AByteOutsideTheBlockIsFoundAtFree) {
  // With numbers on the block's number line follows.
  for (const char* setting : {"guards=16", "guards=1", "guards=16:numbers=1"}) {
    const bool numbered = std::strstr(setting, "numbers") != nullptr;
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(std::string(setting) + " " + damage.side);
      // The settings are in the environment before Create, so that the allocator made in this
      // round works under them.
      ScopedEnvironment options(kOptions, setting);
      IHoardex* allocator = Create();
      auto* block = static_cast<unsigned char*>(allocator->Alloc(0x2002, kSize));
      ASSERT_NE(block, nullptr);
      block[damage.offset] = 0;
      // Reported once, then freed as usual: nothing is left for the leak report.
      EXPECT_EQ(allocator->Free(block), 1);
      allocator->Release(1);
      std::vector<std::string> expected = {
          Damaged(0x2002, kSize, block, damage.side, 1, report::kFoundAtFree)};
      // The block is the first allocation of this round's allocator, hence number 1.
      if (numbered) expected.push_back(Number(1));
      EXPECT_THAT(capture.Texts(), ElementsAreArray(expected));
      capture.Clear();
    }
  }
}

TEST_F(IntegrityTest, CheckHeapFindsADamagedGuardOnce) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.side);
    ScopedEnvironment options(kOptions, "guards=8:numbers=1");
    IHoardex* allocator = CreateWithDiagnostics();
    ASSERT_NE(diagnostics, nullptr);
    auto* block = static_cast<unsigned char*>(allocator->Alloc(0x2002, kSize));
    // An undamaged neighbour with the same creator: the check must count and name only the block
    // that was written to, so CheckHeap goes from 0 to 1 and not to 2.
    void* intact = allocator->Alloc(0x2002, 8);
    EXPECT_EQ(diagnostics->CheckHeap(), 0);
    block[damage.offset] = 0x55;
    EXPECT_EQ(diagnostics->CheckHeap(), 1);
    EXPECT_THAT(capture.Texts(),
                ElementsAre(Damaged(0x2002, kSize, block, damage.side, 1, report::kFoundByCheck),
                            Number(1)));
    capture.Clear();
    // Mended once reported: neither the next check nor the free reports it again.
    EXPECT_EQ(diagnostics->CheckHeap(), 0);
    EXPECT_EQ(allocator->Free(block), 1);
    allocator->Free(intact);
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(), IsEmpty());
  }
}

TEST_F(IntegrityTest, TheLeakReportFindsADamagedGuard) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.side);
    ScopedEnvironment options(kOptions, "guards=8:numbers=1");
    IHoardex* allocator = Create();
    // The block is left allocated on purpose, since only a block that is still live at Release
    // gets into the leak report.
    auto* block = static_cast<unsigned char*>(Kept(allocator->Alloc(0x2002, kSize), 32));
    block[damage.offset] = 0x55;
    allocator->Release(1);
    // The damage line belongs to the record it follows: record, number, damage, all between the
    // two separators. The block count stays 1, because damage is not counted as a further leak.
    EXPECT_THAT(capture.Texts(),
                ElementsAre(ErrorText(report::kLeakSeparator),
                            ErrorText(report::kBlockCountText + std::string("1")),
                            RecordText(0x2002, kSize, block), Number(1),
                            Damaged(0x2002, kSize, block, damage.side, 1, report::kFoundAtReport),
                            ErrorText(report::kLeakSeparator)));
    capture.Clear();
  }
}

// The stack IDs the lines of `texts` name after `prefix`, in their order.
std::vector<std::string> StackIdsAfter(const std::vector<std::string>& texts, const char* prefix) {
  std::vector<std::string> ids;
  // The prefix goes into the pattern unescaped, so it must not hold characters that are special in
  // a regular expression. The depth is optional because a stack's own heading carries one, while a
  // line that merely refers to a stack ends after the ID.
  const std::regex pattern(std::string(prefix) + "([0-9]+)( Depth:[0-9]+)?");
  std::smatch match;
  for (const std::string& text : texts) {
    // The whole text has to match, not a part of it. With the prefix "Stack:" this selects the
    // headings of listed stacks and passes over "Number:1 Stack:5", which only mentions one.
    if (std::regex_match(text, match, pattern)) ids.push_back(match[1]);
  }
  return ids;
}

TEST_F(IntegrityTest, WithStacksTheCallThatFoundADamagedGuardHasItsStack) {
  // Found by its Free, by CheckHeap and by the leak report: each names the stack of the
  // call that found it beside the block's own, and lists both.
  for (const char* found : {report::kFoundAtFree, report::kFoundByCheck, report::kFoundAtReport}) {
    SCOPED_TRACE(found);
    ScopedEnvironment options(kOptions, "guards=16:stacks=8");
    IHoardex* allocator = CreateWithDiagnostics();
    ASSERT_NE(diagnostics, nullptr);
    // The leak report can only find the damage if nothing looked at the guard earlier, so in that
    // round the block is neither checked nor freed before Release.
    const bool atReport = std::strcmp(found, report::kFoundAtReport) == 0;
    auto* block = static_cast<unsigned char*>(allocator->Alloc(0x2002, kSize));
    ASSERT_NE(block, nullptr);
    if (atReport) Kept(block, kSideDataBytes + 16);
    block[kSize] = 0;
    if (std::strcmp(found, report::kFoundByCheck) == 0) {
      EXPECT_EQ(diagnostics->CheckHeap(), 1);
    }
    // After CheckHeap has reported the damage, this Free finds a mended guard and adds no second
    // finding. In the round for Free, it is the call that finds it.
    if (!atReport) {
      EXPECT_EQ(allocator->Free(block), 1);
    }
    // The texts are read only after Release, because in the last round it is Release that writes
    // the damage line and the stacks.
    allocator->Release(1);
    const std::vector<std::string> texts = BareTexts();
    const auto damaged =
        std::find(texts.begin(), texts.end(),
                  Bare(Damaged(0x2002, kSize, block, report::kBackSide, 1, found)));
    ASSERT_NE(damaged, texts.end());
    const std::vector<std::string> allocation = StackIdsAfter(texts, "Number:1 Stack:");
    const std::vector<std::string> finder = StackIdsAfter(texts, report::kFoundAtText);
    // Exactly one ID on each side: this shows that the damage was reported once, and it has to
    // hold before element 0 is read.
    ASSERT_EQ(allocation.size(), 1u);
    ASSERT_EQ(finder.size(), 1u);
    // ID 0 stands where no stack was taken, as in the freed line of a quarantined block when
    // stacks is not set.
    EXPECT_NE(allocation[0], "0");
    EXPECT_NE(finder[0], "0");
    // The block was allocated by one call and its damage found by another, so equal IDs would mean
    // that one stack had been given for both.
    EXPECT_NE(allocation[0], finder[0]);
    // Outside the report the number line and the finder's follow the damage; inside it
    // the record's number line comes first, and the finder's follows the damage.
    const auto line = std::find_if(damaged, texts.end(), [](const std::string& text) {
      return text.rfind(report::kFoundAtText, 0) == 0;
    });
    EXPECT_EQ(line - damaged, atReport ? 1 : 2);
    // Each of the two stacks is listed exactly once. Their order is left open, so the matcher
    // ignores it.
    EXPECT_THAT(StackIdsAfter(texts, "Stack:"), UnorderedElementsAre(allocation[0], finder[0]));
    capture.Clear();
  }
}

// Alloc and Free advance the same counter. The damage is done after call 1, and the silence after
// call 2 shows that the check waits for the third call.
TEST_F(IntegrityTest, CheckEveryNChecksTheLiveBlocksAtTheNthCall) {
  ScopedEnvironment options(kOptions, "guards=4:check_every=3:numbers=1");
  IHoardex* allocator = Create();
  auto* block = static_cast<unsigned char*>(allocator->Alloc(0x2002, kSize));  // call 1
  // The third byte of the four-byte guard, not the one next to the block: the whole width has to
  // be compared.
  block[kSize + 2] = 0;
  void* second = allocator->Alloc(0x2002, 8);  // call 2
  EXPECT_THAT(capture.Texts(), IsEmpty());
  allocator->Free(second);  // call 3: the check
  // A Free of another block set off the check, yet the line says that the check found the damage,
  // since the damaged block itself was not being freed.
  EXPECT_THAT(capture.Texts(), ElementsAre(Damaged(0x2002, kSize, block, report::kBackSide, 1,
                                                   report::kFoundByCheck),
                                           Number(1)));
  allocator->Free(block);
  allocator->Release(1);
}

// The largest power of two, up to 64, that divides every address.
size_t CommonAlignment(const std::vector<void*>& blocks) {
  size_t alignment = 64;
  for (void* block : blocks) {
    while (reinterpret_cast<uintptr_t>(block) % alignment != 0) alignment /= 2;
  }
  return alignment;
}

TEST_F(IntegrityTest, EverySettingKeepsTheAlignmentOfThePlainAllocator) {
  // Measures one setting with a fresh allocator. The 200 blocks of 1 to 200 bytes are all live at
  // once, so they have 200 different addresses and the result does not rest on one reused place.
  const auto alignmentWith = [this](const char* setting) {
    ScopedEnvironment options(kOptions, setting);
    IHoardex* allocator = Create();
    std::vector<void*> blocks;
    for (uint32_t size = 1; size <= 200; ++size) blocks.push_back(allocator->Alloc(0x10, size));
    const size_t alignment = CommonAlignment(blocks);
    for (void* block : blocks) allocator->Free(block);
    allocator->Release(1);
    return alignment;
  };
  // The allocator without settings gives the yardstick, so it has to be measured before the
  // others. The comparison below is "at least", because addresses may happen to be better aligned
  // than they need to be.
  const size_t today = alignmentWith("");
  EXPECT_GE(today, alignof(double));
  // Guard widths such as 3, 7 and 17 are no multiple of any usual alignment: a block placed
  // straight after such a guard would be misaligned, so the space before it has to be rounded up.
  for (const char* setting :
       {"numbers=1", "guards=1", "guards=3", "guards=16", "guards=17", "guards=4096", "fill=1",
        "quarantine=4096", "check_every=5", "stats=1", "stacks=4:guards=7:fill=1:stats=1",
        "guards=16:fill=1:quarantine=1048576"}) {
    SCOPED_TRACE(setting);
    EXPECT_GE(alignmentWith(setting), today);
  }
  EXPECT_THAT(capture.Texts(), IsEmpty());
}

TEST_F(IntegrityTest, WithoutNumbersTheRefusalAndTheLeakReportAreThePlainOnes) {
  for (const char* setting :
       {"stats=1", "guards=16", "fill=1", "quarantine=4096", "check_every=3"}) {
    SCOPED_TRACE(setting);
    ScopedEnvironment options(kOptions, setting);
    IHoardex* allocator = Create();
    // The second argument of Kept depends on the setting: 0 for "stats=1", the only one that
    // starts with an s, 32 with guards, and 16 for fill, quarantine and check_every. A new setting
    // in the list needs its own value here.
    const size_t before = setting[0] == 's' ? 0 : std::strstr(setting, "guards") ? 32 : 16;
    void* block = Kept(allocator->Alloc(0x2002, 40), before);
    int local = 0;
    EXPECT_EQ(allocator->Free(&local), 0);
    allocator->Release(1);
    std::vector<std::string> expected = {ForeignFreeText(&local)};
    // This vector hides the namespace alias of the same name for plain uses. Before a "::" the
    // name would still find the namespace.
    const std::vector<std::string> report = LeakReport({RecordText(0x2002, 40, block)});
    expected.insert(expected.end(), report.begin(), report.end());
    EXPECT_THAT(capture.Texts(), ElementsAreArray(expected));
    capture.Clear();
  }
}

TEST_F(IntegrityTest, FillMarksNewAndFreedBlocks) {
  // The quarantine is needed for the second comparison: 40 bytes fit into its 1024, so the freed
  // block is kept and can still be read. Without it the memory would be back in the free store.
  ScopedEnvironment options(kOptions, "fill=1:quarantine=1024");
  IHoardex* allocator = Create();
  auto* block = static_cast<unsigned char*>(allocator->Alloc(0x10, 40));
  EXPECT_EQ(std::vector<unsigned char>(block, block + 40), std::vector<unsigned char>(40, 0xCD));
  allocator->Free(block);
  // Held back: still the allocator's memory, which it filled.
  EXPECT_EQ(std::vector<unsigned char>(block, block + 40), std::vector<unsigned char>(40, 0xDD));
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
}

// A block is freed and then written to. Each round lets a different event come first: an explicit
// check, the block being pushed out, or the end of the allocator. That event must report the
// write, and the later ones must stay silent.
TEST_F(IntegrityTest, AWriteIntoAQuarantinedBlockIsFound) {
  enum class Where { kCheckHeap, kLeavingTheQuarantine, kFinalReport };
  for (const Where where : {Where::kCheckHeap, Where::kLeavingTheQuarantine, Where::kFinalReport}) {
    SCOPED_TRACE(static_cast<int>(where));
    // The limit lies between one and two blocks of 64 bytes: the first stays, and the second
    // pushes it out. The fill setting is absent, so the quarantine has to recognise changed bytes
    // without it.
    ScopedEnvironment options(kOptions, "quarantine=100:numbers=1");
    IHoardex* allocator = CreateWithDiagnostics();
    auto* block = static_cast<unsigned char*>(allocator->Alloc(0x2002, 64));
    EXPECT_EQ(allocator->Free(block), 1);
    block[3] = 1;
    block[60] = 2;
    const char* found = report::kFoundAtReport;
    if (where == Where::kCheckHeap) {
      // The result counts blocks and not bytes: two bytes were changed, and it is still 1.
      EXPECT_EQ(diagnostics->CheckHeap(), 1);
      found = report::kFoundByCheck;
    } else if (where == Where::kLeavingTheQuarantine) {
      // 64 + 64 bytes are more than the quarantine holds: the oldest leaves.
      void* next = allocator->Alloc(0x3003, 64);
      allocator->Free(next);
      found = report::kFoundAtQuarantineExit;
    }
    allocator->Release(1);
    // Both writes, at offsets 3 and 60, go into one line with the count 2. The freed line names
    // stack 0, because stacks is not set.
    std::vector<std::string> expected = {Written(0x2002, 64, block, 2, found), Number(1),
                                         Line(report::kFreedAtFormat, 0u)};
    EXPECT_THAT(capture.Texts(), ElementsAreArray(expected));
    capture.Clear();
  }
}

TEST_F(IntegrityTest, ADoubleFreeOfAQuarantinedBlockIsReportedWithItsHistory) {
  ScopedEnvironment options(kOptions, "quarantine=4096:stacks=8");
  IHoardex* allocator = Create();
  // Allocated first so that the block under test gets number 2. A report that always said 1, or
  // named the wrong block, would then be noticed.
  void* other = allocator->Alloc(0x3003, 8);
  void* block = allocator->Alloc(0x2002, 48);
  EXPECT_EQ(allocator->Free(block), 1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
  EXPECT_EQ(allocator->Free(block), 0);
  const std::vector<std::string> texts = capture.Texts();
  // Guards the indexing of the four leading lines below.
  ASSERT_GE(texts.size(), 4u);
  // The refusal as it always was, then the block, its allocation and its first free.
  EXPECT_EQ(texts[0], ForeignFreeText(block));
  EXPECT_EQ(texts[1], Line(report::kFreedBeforeFormat, 0x2002u, 48u, Address(block).c_str()));
  std::smatch match;
  // The text needs a name: the match results point into it, so a temporary would leave them
  // dangling. For the same reason the ID is copied out before the match object is used again.
  const std::string allocation = Bare(texts[2]);
  ASSERT_TRUE(std::regex_match(allocation, match, std::regex("Number:2 Stack:([0-9]+)")));
  const std::string allocStack = match[1];
  const std::string firstFree = Bare(texts[3]);
  ASSERT_TRUE(std::regex_match(firstFree, match, std::regex("Freed at Stack:([0-9]+)")));
  const std::string freeStack = match[1];
  EXPECT_NE(allocStack, "0");
  EXPECT_NE(freeStack, "0");
  EXPECT_NE(allocStack, freeStack);
  // Then the stacks of the allocation, the first free and the refused call.
  std::vector<std::string> stacks;
  // The first four lines are dealt with. Among the rest only the stack headings match, and lines
  // in any other form are passed over.
  for (size_t i = 4; i < texts.size(); ++i) {
    const std::string text = Bare(texts[i]);
    if (std::regex_match(text, match, std::regex("Stack:([0-9]+) Depth:[0-9]+"))) {
      stacks.push_back(match[1]);
    }
  }
  // The third stack is that of the refused call. Its ID is not compared, only its presence is
  // required.
  ASSERT_EQ(stacks.size(), 3u);
  EXPECT_EQ(stacks[0], allocStack);
  EXPECT_EQ(stacks[1], freeStack);
  capture.Clear();
  allocator->Free(other);
  allocator->Release(1);
  // The refused Free has changed nothing that shows up later, and a block held in the quarantine
  // is no leak.
  EXPECT_THAT(capture.Texts(), IsEmpty());
}

// Two blocks are made before the mark and three after it, and one of each group is freed after it.
// Only those that are both newer than the mark and still live may be listed, even where a
// quarantine still holds the freed ones.
TEST_F(IntegrityTest, ReportSinceListsExactlyTheBlocksMadeSinceTheMark) {
  for (const char* setting : {"", "numbers=1", "guards=16:quarantine=65536"}) {
    SCOPED_TRACE(setting);
    const bool numbered = std::strstr(setting, "numbers") != nullptr;
    ScopedEnvironment options(kOptions, setting);
    IHoardex* allocator = CreateWithDiagnostics();
    void* before = allocator->Alloc(0x2002, 16);
    void* freedBefore = allocator->Alloc(0x2002, 16);
    const uint32_t mark = diagnostics->Checkpoint();
    // A mark is never 0 here, since ReportSince refuses 0 like a mark that was not handed out: the
    // result is -1 and no line is written.
    EXPECT_NE(mark, 0u);
    allocator->Free(freedBefore);
    void* since = allocator->Alloc(0x3003, 32);
    void* freedSince = allocator->Alloc(0x3003, 8);
    allocator->Free(freedSince);
    // Without a quarantine the free store may hand this one an earlier block's address.
    void* last = allocator->Alloc(0x4004, 64);
    EXPECT_EQ(diagnostics->ReportSince(mark + 1000), -1);
    EXPECT_EQ(diagnostics->ReportSince(0), -1);
    EXPECT_THAT(capture.Texts(), IsEmpty());
    EXPECT_EQ(diagnostics->ReportSince(mark), 2);
    std::vector<std::vector<std::string>> records = {{RecordText(0x3003, 32, since)},
                                                     {RecordText(0x4004, 64, last)}};
    if (numbered) {
      // Numbers count every allocation, freed or not: before is 1, freedBefore 2, since 3,
      // freedSince 4 and last 5.
      records[0].push_back(Number(3));
      records[1].push_back(Number(5));
    }
    // The blocks are listed by ascending address, not by age, and the free store may have placed
    // the later one lower.
    if (last < since) std::swap(records[0], records[1]);
    std::vector<std::string> expected = {ErrorText(report::kLeakSeparator),
                                         Line(report::kCheckpointFormat, mark, 2)};
    for (const auto& lines : records) expected.insert(expected.end(), lines.begin(), lines.end());
    expected.push_back(ErrorText(report::kLeakSeparator));
    EXPECT_THAT(capture.Texts(), ElementsAreArray(expected));
    capture.Clear();
    // A later mark sees none of them; the final report is the plain one, all blocks.
    EXPECT_EQ(diagnostics->ReportSince(diagnostics->Checkpoint()), 0);
    // Whatever the empty report wrote is dropped unchecked; only its result of 0 matters.
    capture.Clear();
    allocator->Free(since);
    allocator->Free(last);
    allocator->Free(before);
    allocator->Release(1);
    EXPECT_THAT(capture.Texts(), IsEmpty());
  }
}

TEST_F(IntegrityTest, StatisticsGiveTheCurrentFiguresAlwaysAndTheTotalsWithStats) {
  for (const bool stats : {false, true}) {
    SCOPED_TRACE(stats);
    ScopedEnvironment options(kOptions, stats ? "stats=1:quarantine=1024" : "");
    IHoardex* allocator = CreateWithDiagnostics();
    // For creator 0x2002 the bytes run 100, 150, 50, 60: two blocks with 60 bytes at the end, a
    // peak of 150, and in total 3 allocations with 160 bytes. The 7 bytes of creator 0x3003 must
    // not enter into any of these.
    void* a = allocator->Alloc(0x2002, 100);
    void* b = allocator->Alloc(0x2002, 50);
    void* c = allocator->Alloc(0x3003, 7);
    allocator->Free(a);
    void* d = allocator->Alloc(0x2002, 10);
    HoardexCreatorStatistics figures;
    EXPECT_EQ(diagnostics->GetCreatorStatistics(0x2002, nullptr), Kavro::kHoardexNoStatistics);
    // The return value tells the caller which fields mean something: without stats the peak and
    // the totals are 0 because they were not kept.
    EXPECT_EQ(diagnostics->GetCreatorStatistics(0x2002, &figures),
              stats ? Kavro::kHoardexFullStatistics : Kavro::kHoardexCurrentStatistics);
    EXPECT_EQ(figures.blocks, 2u);
    EXPECT_EQ(figures.bytes, 60u);
    EXPECT_EQ(figures.peakBytes, stats ? 150u : 0u);
    EXPECT_EQ(figures.allocations, stats ? 3u : 0u);
    EXPECT_EQ(figures.allocatedBytes, stats ? 160u : 0u);
    EXPECT_EQ(figures.refusedFrees, 0u);
    // Only this round has a quarantine, so only here is the address of a sure not to have been
    // reused. Otherwise d might have it, and the second Free would release d.
    if (stats) {
      EXPECT_EQ(allocator->Free(a), 0);  // freed twice
      int local = 0;
      EXPECT_EQ(allocator->Free(&local), 0);
      EXPECT_EQ(diagnostics->GetCreatorStatistics(0x2002, &figures), 2);
      // Two frees were refused, but just one is charged to this creator: the quarantine still
      // knows who made a, while the address of a local variable belongs to no creator.
      EXPECT_EQ(figures.refusedFrees, 1u);
    }
    // The struct still holds the figures of the previous query, so the 0 shows that an unknown
    // creator overwrites them.
    diagnostics->GetCreatorStatistics(0x9999, &figures);
    EXPECT_EQ(figures.blocks, 0u);
    capture.Clear();
    EXPECT_EQ(diagnostics->ReportStatistics(), 2);
    std::vector<std::string> expected = {ErrorText(report::kLeakSeparator),
                                         Line(report::kStatisticsFormat, 2)};
    if (stats) {
      // The columns after the creator follow the order of the checks above: blocks, bytes, peak,
      // allocations, allocated bytes and refused frees.
      expected.push_back(
          Line(report::kFullStatisticsLineFormat, 0x2002u, "2", "60", "150", "3", "160", "1"));
      expected.push_back(
          Line(report::kFullStatisticsLineFormat, 0x3003u, "1", "7", "7", "1", "7", "0"));
      // The refused free of the local variable appears here, on a line of its own, and in no
      // creator's column.
      expected.push_back(Line(report::kUnknownRefusedFormat, "1"));
    } else {
      expected.push_back(Line(report::kStatisticsLineFormat, 0x2002u, "2", "60"));
      expected.push_back(Line(report::kStatisticsLineFormat, 0x3003u, "1", "7"));
    }
    expected.push_back(ErrorText(report::kLeakSeparator));
    EXPECT_THAT(capture.Texts(), ElementsAreArray(expected));
    capture.Clear();
    for (void* block : {b, c, d}) allocator->Free(block);
    allocator->Release(1);
  }
}

TEST_F(IntegrityTest, StatisticsAreExactUnderEightThreads) {
  ScopedEnvironment options(kOptions, "stats=1");
  IHoardex* allocator = CreateWithDiagnostics();
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value, because the loop goes on changing it while the thread runs.
    threads.emplace_back([allocator, t] {
      std::vector<void*> kept;
      for (int i = 0; i < kRounds; ++i) {
        // A creator of the thread's own and one that all threads share.
        void* own = allocator->Alloc(0x100 + static_cast<uint32_t>(t), 16);
        void* shared = allocator->Alloc(0x5005, 8);
        allocator->Free(own);
        if (i % 2 == 0) {
          kept.push_back(shared);
        } else {
          allocator->Free(shared);
        }
      }
      for (void* block : kept) allocator->Free(block);
    });
  }
  // The figures are final only when all threads are done, so they are read after the joins.
  for (std::thread& thread : threads) thread.join();
  HoardexCreatorStatistics figures;
  diagnostics->GetCreatorStatistics(0x5005, &figures);
  EXPECT_EQ(figures.blocks, 0u);
  EXPECT_EQ(figures.bytes, 0u);
  // 8 threads with 2000 rounds each make 16000 allocations and 128000 bytes. An update lost
  // between threads would leave the figures short.
  EXPECT_EQ(figures.allocations, uint64_t{kThreads} * kRounds);
  EXPECT_EQ(figures.allocatedBytes, uint64_t{kThreads} * kRounds * 8);
  // The peak depends on how the threads overlap, so it is only bounded. One thread alone ends up
  // keeping 1000 blocks of 8 bytes, which is 8000. At most, all eight hold 1000 kept blocks and
  // one in passing, which is 8 * 1001 * 8 = 64064.
  EXPECT_GE(figures.peakBytes, 8u * kRounds / 2);
  EXPECT_LE(figures.peakBytes, uint64_t{kThreads} * (kRounds / 2 + 1) * 8);
  for (int t = 0; t < kThreads; ++t) {
    diagnostics->GetCreatorStatistics(0x100 + static_cast<uint32_t>(t), &figures);
    EXPECT_EQ(figures.blocks, 0u);
    EXPECT_EQ(figures.allocations, uint64_t{kRounds});
    // Each thread frees its own block before the next round allocates another, so there are never
    // more than 16 bytes at a time.
    EXPECT_EQ(figures.peakBytes, 16u);
  }
  allocator->Release(1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
}

// The export is looked up once and called three times, so the same function has to follow the
// allocator's life: null while the module is merely loaded, an object after Create, and null again
// after Release.
TEST_F(IntegrityTest, TheExportGivesNoAllocatorBeforeTheFirstRequestAndAfterTheLast) {
  const auto get = module.Export<Kavro::GetHoardexDiagnosticsFn>("GetHoardexDiagnostics");
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get(), nullptr);
  IHoardex* allocator = Create();
  EXPECT_NE(get(), nullptr);
  allocator->Release(1);
  EXPECT_EQ(get(), nullptr);
}

}  // namespace
}  // namespace kavro_test
