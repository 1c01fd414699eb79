// The heap profile and the leaks told apart, through the real module, as a host sees
// them: a heap that rises to a peak and falls, a loop of temporary allocations, a
// leaked tree, and the lines the final report, ReportStatistics and ReportSince write.
#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics_fixture.h"
#include "log/report_texts.h"
#include "support/environment.h"

namespace kavro_test {
namespace {

using Kavro::IHoardex;
namespace report = Kavro::ReportText;

constexpr uint32_t kCreator = 0xa001;
constexpr uint32_t kOtherCreator = 0xb002;
constexpr uint32_t kPeakBlockSize = 1024;
constexpr int kPeakBlocks = 1000;
constexpr int kTemporaryRounds = 10000;
constexpr int kTreeNodes = 1000;

// A node of the leaked tree: its children, and room up to 32 bytes on both targets.
struct Node {
  Node* left;
  Node* right;
  unsigned char rest[32 - 2 * sizeof(void*)];
};
static_assert(sizeof(Node) == 32, "a node is 32 bytes");

#if defined(__GNUC__)
#define KAVRO_TEST_NOINLINE __attribute__((noinline))
#else
#define KAVRO_TEST_NOINLINE
#endif

// Each allocating function is the first frame of its stack: called through pointers, so
// that every call runs one copy, and none is a tail call.
KAVRO_TEST_NOINLINE void TemporaryLoop(IHoardex* allocator, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    void* block = allocator->Alloc(kCreator, 16);
    allocator->Free(block);
  }
  asm volatile("" ::: "memory");
}

KAVRO_TEST_NOINLINE void* PeakBlock(IHoardex* allocator) {
  void* block = allocator->Alloc(kCreator, kPeakBlockSize);
  asm volatile("" ::: "memory");
  return block;
}

KAVRO_TEST_NOINLINE Node* TreeNode(IHoardex* allocator) {
  Node* node = static_cast<Node*>(allocator->Alloc(kOtherCreator, sizeof(Node)));
  asm volatile("" ::: "memory");
  return node;
}

void (*volatile const RunTemporaryLoop)(IHoardex*, int) = &TemporaryLoop;
void* (*volatile const AllocatePeakBlock)(IHoardex*) = &PeakBlock;
Node* (*volatile const AllocateTreeNode)(IHoardex*) = &TreeNode;

// The profile's figures of one stack, or of the others summed.
struct ProfileRow {
  uint64_t allocations = 0, allocated = 0, blocks = 0, bytes = 0, peak = 0, temporary = 0;
};

struct SeriesRead {
  uint64_t interval = 0, blocks = 0, bytes = 0;
  std::vector<std::pair<uint64_t, uint64_t>> points;  // calls, bytes
};

// One profile section as written.
struct ProfileRead {
  std::string at, counts;
  unsigned sample = 0;
  uint64_t calls = 0, blocks = 0, bytes = 0, allocations = 0, allocated = 0, temporary = 0,
           peak = 0;
  uint64_t snapshotBytes = 0;
  std::vector<std::pair<uint32_t, ProfileRow>> stacks;  // in the order written
  std::map<uint32_t, SeriesRead> series;
  std::vector<std::string> lines;  // the section's lines, separators included
};

uint64_t Figure(const std::ssub_match& match) { return std::stoull(match.str()); }

// The profile sections among the lines, in order.
std::vector<ProfileRead> ReadProfiles(const std::vector<std::string>& texts) {
  const std::regex totals(
      "Profile At:(\\w+) Sample:([0-9]+) Counts:(\\w+) Calls:([0-9]+) Ms:[0-9]+ Blocks:([0-9]+) "
      "Bytes:([0-9]+) Allocations:([0-9]+) Allocated:([0-9]+) Temporary:([0-9]+) Peak:([0-9]+)");
  const std::regex peak("Profile peak Calls:[0-9]+ Ms:[0-9]+ Blocks:[0-9]+ Bytes:([0-9]+)");
  const std::regex stack(
      "Profile Stack:([0-9]+) Allocations:([0-9]+) Allocated:([0-9]+) Blocks:([0-9]+) "
      "Bytes:([0-9]+) Peak:([0-9]+) Temporary:([0-9]+)");
  const std::regex series(
      "Series Creator:0x([0-9a-f]{8}) Points:([0-9]+) Interval:([0-9]+) Blocks:([0-9]+) "
      "Bytes:([0-9]+)");
  const std::regex point("Point Calls:([0-9]+) Ms:[0-9]+ Blocks:[0-9]+ Bytes:([0-9]+)");
  std::vector<ProfileRead> out;
  bool inside = false;
  SeriesRead* current = nullptr;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    if (!inside) {
      if (text == report::kLeakSeparator && i + 1 < texts.size() &&
          texts[i + 1].rfind(report::kProfileHeadingText, 0) == 0) {
        inside = true;
        out.emplace_back();
        out.back().lines.push_back(text);
      }
      continue;
    }
    ProfileRead& profile = out.back();
    profile.lines.push_back(text);
    std::smatch match;
    if (text == report::kLeakSeparator) {
      inside = false;
    } else if (std::regex_match(text, match, totals)) {
      profile.at = match[1];
      profile.sample = static_cast<unsigned>(Figure(match[2]));
      profile.counts = match[3];
      profile.calls = Figure(match[4]);
      profile.blocks = Figure(match[5]);
      profile.bytes = Figure(match[6]);
      profile.allocations = Figure(match[7]);
      profile.allocated = Figure(match[8]);
      profile.temporary = Figure(match[9]);
      profile.peak = Figure(match[10]);
    } else if (std::regex_match(text, match, peak)) {
      profile.snapshotBytes = Figure(match[1]);
    } else if (std::regex_match(text, match, stack)) {
      ProfileRow row{Figure(match[2]), Figure(match[3]), Figure(match[4]),
                     Figure(match[5]), Figure(match[6]), Figure(match[7])};
      profile.stacks.emplace_back(static_cast<uint32_t>(Figure(match[1])), row);
    } else if (std::regex_match(text, match, series)) {
      current = &profile.series[static_cast<uint32_t>(std::stoul(match[1], nullptr, 16))];
      current->interval = Figure(match[3]);
      current->blocks = Figure(match[4]);
      current->bytes = Figure(match[5]);
    } else if (std::regex_match(text, match, point) && current != nullptr) {
      current->points.emplace_back(Figure(match[1]), Figure(match[2]));
    }
  }
  return out;
}

// The stack whose figure `field` is highest.
uint32_t TopStackBy(const ProfileRead& profile, uint64_t ProfileRow::*field) {
  const auto top = std::max_element(
      profile.stacks.begin(), profile.stacks.end(),
      [field](const auto& a, const auto& b) { return a.second.*field < b.second.*field; });
  return top == profile.stacks.end() ? 0 : top->first;
}

class ProfileTest : public DiagnosticsTest {
 protected:
  // Whether the first frame of `stackId`, among the section's lines, lies in `function`.
  static bool StackStartsIn(const ProfileRead& profile, uint32_t stackId, const void* function) {
    const ReportedProvenance reported = ReadProvenance(profile.lines);
    const auto stack = reported.stacks.find(stackId);
    if (stack == reported.stacks.end() || stack->second.frames.empty()) return false;
    const auto module = reported.modules.find(stack->second.frames[0].first);
    if (module == reported.modules.end() || module->second.path != ExecutablePath()) return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(function) - module->second.base;
    const uintptr_t offset = stack->second.frames[0].second;
    return offset > start && offset < start + kLongestFunction;
  }

  // Builds a tree of `count` nodes, each node i the parent of 2i+1 and 2i+2; returns
  // the root. The nodes stay allocated.
  Node* LeakTree(IHoardex* allocator, int count) {
    std::vector<Node*> nodes;
    for (int i = 0; i < count; ++i) {
      Node* node = AllocateTreeNode(allocator);
      std::memset(node, 0, sizeof *node);
      nodes.push_back(static_cast<Node*>(Kept(node)));
    }
    for (int i = 0; i < count; ++i) {
      if (2 * i + 1 < count) nodes[i]->left = nodes[2 * i + 1];
      if (2 * i + 2 < count) nodes[i]->right = nodes[2 * i + 2];
    }
    return nodes[0];
  }
};

TEST_F(ProfileTest, AHostsPeakTemporariesAndLeakedTreeAreNamed) {
  ScopedEnvironment options(kOptions, "profile=1:reachability=1");
  IHoardex* allocator = Create();
  // The rise to the peak, the temporaries at the top, the tree, the fall.
  std::vector<void*> peak;
  for (int i = 0; i < kPeakBlocks; ++i) peak.push_back(AllocatePeakBlock(allocator));
  RunTemporaryLoop(allocator, kTemporaryRounds);
  Node* const root = LeakTree(allocator, kTreeNodes);
  for (void* block : peak) allocator->Free(block);
  allocator->Release(1);

  const std::vector<std::string> texts = BareTexts();
  const std::vector<ProfileRead> profiles = ReadProfiles(texts);
  ASSERT_EQ(profiles.size(), 1u);
  const ProfileRead& profile = profiles[0];
  EXPECT_EQ(profile.at, report::kProfileAtFinal);
  EXPECT_EQ(profile.counts, report::kCountsExact);
  EXPECT_EQ(profile.sample, 1u);
  const uint64_t treeBytes = uint64_t{kTreeNodes} * sizeof(Node);
  const uint64_t peakBytes = uint64_t{kPeakBlocks} * kPeakBlockSize;
  EXPECT_EQ(profile.blocks, uint64_t{kTreeNodes});
  EXPECT_EQ(profile.bytes, treeBytes);
  EXPECT_EQ(profile.allocations, uint64_t{kPeakBlocks + kTemporaryRounds + kTreeNodes});
  EXPECT_EQ(profile.temporary, uint64_t{kTemporaryRounds});
  // The peak: all the peak's blocks and the tree, one temporary at most.
  EXPECT_GE(profile.peak, peakBytes + treeBytes);
  EXPECT_LE(profile.peak, peakBytes + treeBytes + 16);
  EXPECT_GE(profile.snapshotBytes * 100, profile.peak * 98);
  EXPECT_LE(profile.snapshotBytes, profile.peak);

  // The loop's stack is the top temporary site, the peak blocks' the peak's biggest.
  const uint32_t temporaries = TopStackBy(profile, &ProfileRow::temporary);
  EXPECT_TRUE(StackStartsIn(profile, temporaries, reinterpret_cast<const void*>(RunTemporaryLoop)));
  ASSERT_FALSE(profile.stacks.empty());
  const auto& [biggest, biggestRow] = profile.stacks.front();
  EXPECT_EQ(biggest, TopStackBy(profile, &ProfileRow::peak));
  EXPECT_TRUE(StackStartsIn(profile, biggest, reinterpret_cast<const void*>(AllocatePeakBlock)));
  EXPECT_GE(biggestRow.peak * 100, peakBytes * 98);
  EXPECT_EQ(biggestRow.allocations, uint64_t{kPeakBlocks});
  EXPECT_EQ(biggestRow.blocks, 0u);

  // Memory over time: the peak creator's series rises to the peak and falls to nothing.
  const SeriesRead& series = profile.series.at(kCreator);
  ASSERT_GE(series.points.size(), 3u);
  EXPECT_LE(series.points.size(), 256u);
  uint64_t highest = 0;
  for (const auto& [calls, bytes] : series.points) highest = std::max(highest, bytes);
  EXPECT_GE(highest * 100, peakBytes * 98);
  EXPECT_LT(series.points.front().second, highest / 4);
  EXPECT_LT(series.points.back().second, highest / 2);
  EXPECT_EQ(series.bytes, 0u);
  EXPECT_EQ(profile.series.at(kOtherCreator).bytes, treeBytes);

  // The profile comes before the leak report, which tells the tree apart: one direct leak
  // holding the other 999 nodes.
  const std::string heldBytes = std::to_string(treeBytes - sizeof(Node));
  const std::string direct =
      Line(report::kDirectLeakFormat, kOtherCreator, static_cast<unsigned>(sizeof(Node)),
           Address(root).c_str(), std::to_string(kTreeNodes - 1).c_str(), heldBytes.c_str());
  const std::string summary =
      Line(report::kLeaksSummaryFormat, "1", std::to_string(sizeof(Node)).c_str(),
           std::to_string(kTreeNodes - 1).c_str(), heldBytes.c_str());
  const auto directLine = std::find(texts.begin(), texts.end(), Bare(direct));
  ASSERT_NE(directLine, texts.end());
  EXPECT_EQ(*(directLine + 1), Bare(summary));
  EXPECT_EQ(*(directLine + 2), report::kLeakSeparator);
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& text) {
                            return text.rfind(report::kDirectLeakText, 0) == 0;
                          }),
            1);
  const std::string indirect = Bare(Line(report::kLeakIndirectFormat, Address(root).c_str()));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), indirect), kTreeNodes - 1);
  const std::string rootRecord = Bare(RecordText(kOtherCreator, sizeof(Node), root));
  const auto rootLine = std::find(texts.begin(), texts.end(), rootRecord);
  ASSERT_LT(rootLine + 2, texts.end());
  EXPECT_EQ(*(rootLine + 2), Bare(Line(report::kLeakDirectFormat,
                                       std::to_string(kTreeNodes - 1).c_str(), heldBytes.c_str())));
  const auto heading = [&texts](const char* text) {
    return std::find_if(texts.begin(), texts.end(),
                        [text](const std::string& line) { return line.rfind(text, 0) == 0; });
  };
  EXPECT_LT(heading(report::kProfileHeadingText), heading(report::kBlockCountText));
}

TEST_F(ProfileTest, SampledStacksGiveEstimatesAndTotalsStayExact) {
  ScopedEnvironment options(kOptions, "profile=1:sample=4");
  IHoardex* allocator = CreateWithDiagnostics();
  RunTemporaryLoop(allocator, 1000);
  ASSERT_NE(diagnostics, nullptr);
  diagnostics->ReportStatistics();
  const std::vector<ProfileRead> profiles = ReadProfiles(BareTexts());
  ASSERT_EQ(profiles.size(), 1u);
  const ProfileRead& profile = profiles[0];
  EXPECT_EQ(profile.at, report::kProfileAtStatistics);
  EXPECT_EQ(profile.counts, report::kCountsEstimate);
  EXPECT_EQ(profile.sample, 4u);
  EXPECT_EQ(profile.allocations, 1000u);
  EXPECT_EQ(profile.temporary, 1000u);
  // One in four captured, each counted four times (the thread's count may start partway
  // through, from an earlier instance).
  ASSERT_EQ(profile.stacks.size(), 1u);
  const ProfileRow& row = profile.stacks[0].second;
  EXPECT_EQ(row.allocations % 4, 0u);
  EXPECT_NEAR(static_cast<double>(row.allocations), 1000.0, 64.0);
  EXPECT_EQ(row.allocated, 16 * row.allocations);
  EXPECT_EQ(row.temporary, row.allocations);
  allocator->Release(1);
}

TEST_F(ProfileTest, StatisticsAndCheckpointReportsAreFollowedByTheProfile) {
  ScopedEnvironment options(kOptions, "profile=1:stats=1");
  IHoardex* allocator = CreateWithDiagnostics();
  const uint32_t mark = diagnostics->Checkpoint();
  void* kept = AllocatePeakBlock(allocator);
  ASSERT_EQ(diagnostics->ReportSince(mark), 1);
  ASSERT_EQ(diagnostics->ReportStatistics(), 1);
  std::vector<std::string> texts = BareTexts();
  const std::vector<ProfileRead> profiles = ReadProfiles(texts);
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].at, report::kProfileAtMark);
  EXPECT_EQ(profiles[1].at, report::kProfileAtStatistics);
  for (const ProfileRead& profile : profiles) {
    EXPECT_EQ(profile.blocks, 1u);
    EXPECT_EQ(profile.bytes, kPeakBlockSize);
    ASSERT_EQ(profile.stacks.size(), 1u);
    EXPECT_TRUE(StackStartsIn(profile, profile.stacks[0].first,
                              reinterpret_cast<const void*>(AllocatePeakBlock)));
  }
  // Each follows its report's closing separator.
  const auto checkpoint = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
    return text.rfind(report::kCheckpointText, 0) == 0;
  });
  ASSERT_NE(checkpoint, texts.end());
  const auto profileStart = std::search(texts.begin(), texts.end(), profiles[0].lines.begin(),
                                        profiles[0].lines.begin() + 2);
  EXPECT_EQ(*(profileStart - 1), report::kLeakSeparator);
  EXPECT_LT(checkpoint, profileStart);
  EXPECT_EQ(texts.back(), report::kLeakSeparator);
  EXPECT_EQ(profiles[1].lines,
            std::vector<std::string>(texts.end() - profiles[1].lines.size(), texts.end()));
  allocator->Free(kept);
  allocator->Release(1);
}

TEST_F(ProfileTest, ASeriesStaysBoundedAndThePeakWithinTwoPercent) {
  ScopedEnvironment options(kOptions, "profile=1");
  IHoardex* allocator = CreateWithDiagnostics();
  // A heap of mixed sizes that climbs in steps, each a little above the last, so that
  // many peaks are each passed by less than the snapshots' step; then falls.
  std::vector<void*> live;
  uint32_t size = 8;
  for (int step = 0; step < 400; ++step) {
    for (int i = 0; i < 50; ++i) {
      live.push_back(allocator->Alloc(kCreator, size));
      size = size % 997 + 13;
    }
    for (int i = 0; i < 45; ++i) {
      allocator->Free(live.back());
      live.pop_back();
    }
  }
  for (void* block : live) allocator->Free(block);
  diagnostics->ReportStatistics();
  const std::vector<ProfileRead> profiles = ReadProfiles(BareTexts());
  ASSERT_EQ(profiles.size(), 1u);
  const ProfileRead& profile = profiles[0];
  EXPECT_EQ(profile.calls, 2u * 400 * 50);
  EXPECT_GE(profile.snapshotBytes * 100, profile.peak * 98);
  EXPECT_LE(profile.snapshotBytes, profile.peak);
  const SeriesRead& series = profile.series.at(kCreator);
  EXPECT_GE(series.points.size(), 128u);
  EXPECT_LE(series.points.size(), 256u);
  EXPECT_GE(series.interval, 128u);
  for (size_t i = 1; i < series.points.size(); ++i) {
    EXPECT_LT(series.points[i - 1].first, series.points[i].first);
  }
  allocator->Release(1);
}

TEST_F(ProfileTest, ThreadsCountedTogetherAddUpAndThePeakHoldsItsStacks) {
  ScopedEnvironment options(kOptions, "profile=1");
  IHoardex* allocator = CreateWithDiagnostics();
  // Each thread keeps blocks of its own, runs the loop of temporaries, and frees what it
  // kept: every figure the threads share is counted from each of them at once.
  constexpr int kThreads = 4;
  constexpr int kKept = 500;
  constexpr int kRounds = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([allocator] {
      std::vector<void*> kept;
      for (int i = 0; i < kKept; ++i) kept.push_back(AllocatePeakBlock(allocator));
      RunTemporaryLoop(allocator, kRounds);
      for (void* block : kept) allocator->Free(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  diagnostics->ReportStatistics();
  const std::vector<ProfileRead> profiles = ReadProfiles(BareTexts());
  ASSERT_EQ(profiles.size(), 1u);
  const ProfileRead& profile = profiles[0];
  constexpr uint64_t kAllocations = uint64_t{kThreads} * (kKept + kRounds);
  EXPECT_EQ(profile.calls, 2 * kAllocations);
  EXPECT_EQ(profile.allocations, kAllocations);
  EXPECT_EQ(profile.temporary, uint64_t{kThreads} * kRounds);
  EXPECT_EQ(profile.blocks, 0u);
  EXPECT_EQ(profile.bytes, 0u);
  // At least one thread's kept blocks were live at once; never more than all of them and
  // one temporary each.
  EXPECT_GE(profile.peak, uint64_t{kKept} * kPeakBlockSize);
  EXPECT_LE(profile.peak, uint64_t{kThreads} * (kKept * kPeakBlockSize + 16));
  EXPECT_GE(profile.snapshotBytes * 100, profile.peak * 98);
  EXPECT_LE(profile.snapshotBytes, profile.peak);
  // The stacks add up to no more than the totals, and the snapshot's stacks to no more
  // than the snapshot; to exactly them when every block has its stack (under a
  // sanitizer's runtime the frame walk of a thread may find none of the test's frames).
  ProfileRow sum;
  for (const auto& [id, row] : profile.stacks) {
    sum.allocations += row.allocations;
    sum.temporary += row.temporary;
    sum.blocks += row.blocks;
    sum.peak += row.peak;
  }
  EXPECT_EQ(sum.blocks, 0u);
  EXPECT_LE(sum.allocations, kAllocations);
  EXPECT_LE(sum.temporary, sum.allocations);
  EXPECT_LE(sum.peak, profile.snapshotBytes);
  if (sum.allocations == kAllocations) {
    EXPECT_EQ(sum.temporary, uint64_t{kThreads} * kRounds);
    EXPECT_EQ(sum.peak, profile.snapshotBytes);
  }
  const SeriesRead& series = profile.series.at(kCreator);
  EXPECT_EQ(series.blocks, 0u);
  EXPECT_EQ(series.bytes, 0u);
  allocator->Release(1);
}

// The leaked blocks as reachability tells them apart, by address: direct or the root.
std::map<std::string, std::string> LeakKinds(const std::vector<std::string>& texts) {
  const std::regex record("Creator:0x[0-9a-f]{8} Size:[0-9]+ Location:0x([0-9a-f]+)");
  std::map<std::string, std::string> out;
  std::string block;
  for (const std::string& text : texts) {
    std::smatch match;
    if (std::regex_match(text, match, record)) {
      block = match[1];
    } else if (text.rfind(report::kLeakDirectText, 0) == 0 ||
               text.rfind(report::kLeakIndirectText, 0) == 0) {
      out[block] = text;
    }
  }
  return out;
}

TEST_F(ProfileTest, ReachabilityAloneTellsCyclesAndInteriorPointersApart) {
  ScopedEnvironment options(kOptions, "reachability=1");
  IHoardex* allocator = Create();
  // Without side data: a block is the whole of what the free store gave.
  void** a = static_cast<void**>(Kept(allocator->Alloc(kCreator, 32), 0));
  void** b = static_cast<void**>(Kept(allocator->Alloc(kCreator, 32), 0));
  void** inner = static_cast<void**>(Kept(allocator->Alloc(kCreator, 64), 0));
  void** alone = static_cast<void**>(Kept(allocator->Alloc(kCreator, 24), 0));
  std::memset(a, 0, 32);
  std::memset(b, 0, 32);
  std::memset(inner, 0, 64);
  std::memset(alone, 0, 24);
  // a and b point at each other; b points into the middle of inner; alone points at a
  // word of the stack, which no leaked block holds.
  a[0] = b;
  b[1] = a;
  b[2] = reinterpret_cast<unsigned char*>(inner) + 40;
  int local = 0;
  alone[0] = &local;
  allocator->Release(1);
  const std::vector<std::string> texts = BareTexts();
  const std::map<std::string, std::string> kinds = LeakKinds(texts);
  ASSERT_EQ(kinds.size(), 4u);
  // The cycle's direct leak is the lower of a and b; it holds the other and inner.
  void** const low = a < b ? a : b;
  const std::string holdsTwo = Bare(Line(report::kLeakDirectFormat, "2", "96"));
  const std::string heldByLow = Bare(Line(report::kLeakIndirectFormat, Address(low).c_str()));
  EXPECT_EQ(kinds.at(Address(low)), holdsTwo);
  EXPECT_EQ(kinds.at(Address(a < b ? b : a)), heldByLow);
  EXPECT_EQ(kinds.at(Address(inner)), heldByLow);
  EXPECT_EQ(kinds.at(Address(alone)), Bare(Line(report::kLeakDirectFormat, "0", "0")));
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      Bare(Line(report::kLeaksSummaryFormat, "2", "56", "2", "96"))),
            texts.end());
  // No profile without profile=1.
  EXPECT_TRUE(ReadProfiles(texts).empty());
}

}  // namespace
}  // namespace kavro_test
