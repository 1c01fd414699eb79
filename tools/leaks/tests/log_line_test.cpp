// Which lines are the allocator's, and what they say.
#include <gtest/gtest.h>

#include "log_line.h"

namespace hoardex_leaks {
namespace {

// These tests hand single lines to ReadLogLine and check the kind it gives them and the values it
// takes out. A line is first split into its tags, which give the origin, and its message, which
// gives the kind and the fields that go with it; a line that departs from the expected form in any
// tested detail is kOther. Most near misses change one detail of an accepted line, so a failure
// points at one rule. The last test uses the overload that fills an existing LogLine, where what
// the line before left behind matters.
struct LineCase {
  const char* text;
  LineKind kind;
};

// Process and thread differ by one, so a reader that swapped them would be caught. Only the
// message has to be added to make a full log file line.
const char kFilePrefix[] = "17\t09:05:59\t[P4242][T4243][M3][Error]";

// The limits are tried on both sides. Second 60 is accepted and 61 is not, hour 23 is and 24 is
// not. The line number may be as low as -2147483648, while thread 2147483648 is one more than a
// signed 32-bit number holds, and so is size 4294967296 for an unsigned one.
TEST(LogLineTest, KindOfEachLine) {
  // Case and width count in addresses: a record's location is lower case with 8 or 16 digits, and
  // a refused address is upper case. One carriage return at the end is tolerated, as a file with
  // CRLF line ends leaves it there, but a trailing space is not.
  const LineCase cases[] = {
      // Log file lines, debugger texts, and captures that kept the process tag.
      LineCase{"0\t23:59:60\t[P1][T2][M3][Error]Detect memory leak, block count = 5",
               LineKind::kBlockCount},
      LineCase{"-2147483648\t00:00:00\t[P-1][T-2][M-3][Error]"
               "=====================================================================",
               LineKind::kSeparator},
      LineCase{"[T2][M3][Error]Creator:0x00001001 Size:48 Location:0x0804a010", LineKind::kRecord},
      LineCase{"[P1][T2][M3][Error]Creator:0x00001001 Size:48 Location:0x00005555deadbeef",
               LineKind::kRecord},
      LineCase{"[T2][M3][Error]Try to free memory not alloced by me. pMemory=0x0804A011",
               LineKind::kRefusedFree},
      LineCase{"[T2][M3][Error]Creator:0x00001001 Size:48 Location:0x0804a010\r",
               LineKind::kRecord},
      // Near misses: other lines.
      LineCase{
          "[T2][M3][Error]====================================================================",
          LineKind::kOther},  // 68 '='
      LineCase{"[T2][M3][Warning]Detect memory leak, block count = 5", LineKind::kOther},
      LineCase{"[T2][M3][Error]Detect memory leak, block count = -5", LineKind::kOther},
      LineCase{"[T2][M3][Error]Detect memory leak, block count = 5 ", LineKind::kOther},
      LineCase{"[T2][M3][Error]Creator:0x00001001 Size:48 Location:0x0804A010",
               LineKind::kOther},  // upper case
      LineCase{"[T2][M3][Error]Creator:0x00001001 Size:48 Location:0x0804a010aa",
               LineKind::kOther},  // 10 digits
      LineCase{"[T2][M3][Error]Creator:0x1001 Size:48 Location:0x0804a010", LineKind::kOther},
      LineCase{"[T2][M3][Error]Creator:0x00001001 Size:4294967296 Location:0x0804a010",
               LineKind::kOther},
      LineCase{"[T2][M3][Error]Try to free memory not alloced by me. pMemory=0x0804a011",
               LineKind::kOther},  // lower case
      LineCase{"[T2][M3][Error]Try to free memory not alloced by me. pMemory=0x", LineKind::kOther},
      LineCase{"17\t09:05:59\t[T2][M3][Error]Detect memory leak, block count = 5",
               LineKind::kOther},  // a file line names its process
      LineCase{"17\t9:05:59\t[P1][T2][M3][Error]Detect memory leak, block count = 5",
               LineKind::kOther},
      LineCase{"17\t24:05:59\t[P1][T2][M3][Error]Detect memory leak, block count = 5",
               LineKind::kOther},
      LineCase{"17\t09:60:59\t[P1][T2][M3][Error]Detect memory leak, block count = 5",
               LineKind::kOther},
      LineCase{"17\t09:05:61\t[P1][T2][M3][Error]Detect memory leak, block count = 5",
               LineKind::kOther},
      LineCase{"17\t09:05:5\t[P1][T2][M3][Error]Detect memory leak, block count = 5",
               LineKind::kOther},
      LineCase{"17\t09-05-59\t[P1][T2][M3][Error]Detect memory leak, block count = 5",
               LineKind::kOther},
      LineCase{"[T2147483648][M3][Error]Detect memory leak, block count = 5", LineKind::kOther},
      LineCase{"x [T2][M3][Error]Detect memory leak, block count = 5", LineKind::kOther},
      LineCase{"Detect memory leak, block count = 5", LineKind::kOther},
      LineCase{"", LineKind::kOther}, LineCase{"[", LineKind::kOther},
      LineCase{"[T2][M3][Error]", LineKind::kOther}};
  for (const LineCase& c : cases) EXPECT_EQ(ReadLogLine(c.text).kind, c.kind) << c.text;
}

TEST(LogLineTest, FileLineGivesItsOriginAndRecord) {
  // Creator and size both lie above 2147483647, so reading either as a signed 32-bit number would
  // show.
  const LogLine line = ReadLogLine(
      std::string(kFilePrefix) + "Creator:0xc0ffee01 Size:4294967295 Location:0x0000000000001000");
  // Stops here on another kind, since creator and size would then say nothing.
  ASSERT_EQ(line.kind, LineKind::kRecord);
  EXPECT_EQ(line.origin.process, 4242);
  EXPECT_EQ(line.origin.thread, 4243);
  EXPECT_EQ(line.origin.module, 3);
  EXPECT_EQ(line.creator, 0xc0ffee01u);
  EXPECT_EQ(line.size, 4294967295u);
}

TEST(LogLineTest, DebuggerTextHasNoProcess) {
  const std::string text =
      "[T-7][M12][Error]Try to free memory not alloced by me. pMemory=0x00ABCDEF";
  const LogLine line = ReadLogLine(text);
  ASSERT_EQ(line.kind, LineKind::kRefusedFree);
  // A missing process is an empty optional, not 0, so it can't be mistaken for a real id.
  EXPECT_FALSE(line.origin.process.has_value());
  EXPECT_EQ(line.origin.thread, -7);
  EXPECT_EQ(line.origin.module, 12);
  // The address is kept as text, with its prefix, leading zeros and case as printed.
  EXPECT_EQ(line.address, "0x00ABCDEF");
}

// A module printing the size signed shows 2 GiB and more as negative numbers.
TEST(LogLineTest, NegativeSizeIsTheUnsignedSizeItStandsFor) {
  // Returns the whole LogLine, so a test can look at the size of an accepted line or the kind of a
  // refused one.
  const auto sizeOf = [](const char* size) {
    return ReadLogLine(std::string(kFilePrefix) + "Creator:0x00000001 Size:" + size +
                       " Location:0x10000000");
  };
  // A negative size has 4294967296 added: -2147483648 becomes 2147483648, and -1 becomes
  // 4294967295.
  EXPECT_EQ(sizeOf("-2147483648").size, 2147483648u);
  EXPECT_EQ(sizeOf("-1").size, 4294967295u);
  // Printing a signed zero gives no minus sign, and -2147483649 is below the smallest 32-bit
  // number, so neither can come from a size printed signed.
  EXPECT_EQ(sizeOf("-0").kind, LineKind::kOther);
  EXPECT_EQ(sizeOf("-2147483649").kind, LineKind::kOther);
}

TEST(LogLineTest, BlockCountUpToTheLargestInt) {
  const std::string count = std::string(kFilePrefix) + "Detect memory leak, block count = ";
  // The count is limited to the signed range, unlike the size, which may reach 4294967295.
  EXPECT_EQ(ReadLogLine(count + "2147483647").count, 2147483647u);
  EXPECT_EQ(ReadLogLine(count + "2147483648").kind, LineKind::kOther);
  // The text without any digits is not a count of zero but another line.
  EXPECT_EQ(ReadLogLine(count).kind, LineKind::kOther);
}

// The integrity and live view lines, and their near misses.
TEST(LogLineTest, LiveViewLines) {
  struct Case {
    const char* text;
    LiveViewKind kind;  // kNone: another line
  };
  // The checks after the loop pick rows 0, 3 and 6 by index, so new rows must not go in above
  // them. A statistics row has either its two short fields or all six: one that ends after Peak is
  // refused. The last accepted number, 18446744073709551615, is the largest of 64 bits, and one
  // more is refused.
  const Case cases[] = {
      {"Damaged guard: Creator:0x00002002 Size:24 Location:0x0804a010 Side:back Changed:1 "
       "Found:Free",
       LiveViewKind::kDamagedGuard},
      {"Written after free: Creator:0x00002002 Size:64 Location:0x00005555deadbeef Changed:2 "
       "Found:Quarantine",
       LiveViewKind::kWrittenAfterFree},
      {"Freed before: Creator:0x00002002 Size:48 Location:0x0804a010", LiveViewKind::kFreedBefore},
      {"Checkpoint report since mark 7, block count = 2", LiveViewKind::kCheckpointCount},
      {"Creator statistics, creator count = 3", LiveViewKind::kStatisticsCount},
      {"Statistics Creator:0x00002002 Blocks:2 Bytes:60", LiveViewKind::kStatisticsRow},
      {"Statistics Creator:0x00002002 Blocks:2 Bytes:60 Peak:150 Allocations:3 Allocated:160 "
       "Refused:1",
       LiveViewKind::kStatisticsRow},
      {"Refused frees of unknown blocks: 18446744073709551615", LiveViewKind::kUnknownRefused},
      // Near misses.
      {"Damaged guard: Creator:0x00002002 Size:24 Location:0x0804a010 Side:back Changed:1",
       LiveViewKind::kNone},
      {"Damaged guard: Creator:0x2002 Size:24 Location:0x0804a010 Side:back Changed:1 Found:Free",
       LiveViewKind::kNone},
      {"Written after free: Creator:0x00002002 Size:64 Location:0x0804a010 Changed:x Found:Report",
       LiveViewKind::kNone},
      {"Freed before: Creator:0x00002002 Size:48 Location:0x0804a010 ", LiveViewKind::kNone},
      {"Checkpoint report since mark 7, block count = -2", LiveViewKind::kNone},
      {"Creator statistics, creator count = ", LiveViewKind::kNone},
      {"Statistics Creator:0x00002002 Blocks:2 Bytes:60 Peak:150", LiveViewKind::kNone},
      {"Refused frees of unknown blocks: 18446744073709551616", LiveViewKind::kNone},
  };
  for (const Case& c : cases) {
    // Adds the text to any failure in this round, as the two checks below don't print it.
    SCOPED_TRACE(c.text);
    const LogLine line = ReadLogLine(std::string(kFilePrefix) + c.text);
    // An accepted message makes the line kLiveView and the finer kind tells which one. A near miss
    // has to be kOther and leave the finer kind at kNone.
    EXPECT_EQ(line.kind, c.kind == LiveViewKind::kNone ? LineKind::kOther : LineKind::kLiveView);
    EXPECT_EQ(line.liveView.kind, c.kind);
  }
  const LogLine damaged = ReadLogLine(std::string(kFilePrefix) + cases[0].text);
  EXPECT_EQ(damaged.liveView.creator, 0x2002u);
  EXPECT_EQ(damaged.liveView.size, 24u);
  EXPECT_EQ(damaged.liveView.address, "0x0804a010");
  EXPECT_EQ(damaged.liveView.side, "back");
  EXPECT_EQ(damaged.liveView.changed, 1u);
  EXPECT_EQ(damaged.liveView.found, "Free");
  const LogLine row = ReadLogLine(std::string(kFilePrefix) + cases[6].text);
  // True for the long form of the row. Peak 150 and allocated 160 differ from each other and from
  // the 60 live bytes, so a mixed-up field would show.
  EXPECT_TRUE(row.liveView.row.full);
  EXPECT_EQ(row.liveView.row.peakBytes, 150u);
  EXPECT_EQ(row.liveView.row.allocatedBytes, 160u);
  EXPECT_EQ(row.liveView.row.refusedFrees, 1u);
  const LogLine mark = ReadLogLine(std::string(kFilePrefix) + cases[3].text);
  // The mark and the count stand in the same line, 7 and 2, and must not change places.
  EXPECT_EQ(mark.liveView.mark, 7u);
  EXPECT_EQ(mark.liveView.count, 2u);
}

// One LogLine read over and over, as the reader of an input does: a line with the tags
// of the one before takes its origin, and every other line is read afresh.
TEST(LogLineTest, LinesReadIntoOneLogLine) {
  // The expected origin is compared only when the kind is not kOther; in the other steps process
  // and thread are mere fillers.
  struct Step {
    const char* text;
    LineKind kind;
    std::optional<int32_t> process;
    int32_t thread;
  };
  // The order matters, as each step starts from what the one before left. Step four repeats the
  // tags of step three and may take over its origin. Step five begins with the same characters,
  // [P9][T2, but is thread 22, so comparing too short a stretch would give 2. The last step drops
  // the process tag, and the 9 of the step before must not survive.
  const Step steps[] = {
      {"[T2][M3][Error]Memory alloc fail!", LineKind::kAllocFailed, std::nullopt, 2},
      // A file line names its process: the debugger text's tags do not stand for it.
      {"1\t10:00:00\t[T2][M3][Error]Memory alloc fail!", LineKind::kOther, std::nullopt, 0},
      {"2\t10:00:00\t[P9][T2][M3][Error]Memory alloc fail!", LineKind::kAllocFailed, 9, 2},
      {"3\t10:00:00\t[P9][T2][M3][Error]Detect memory leak, block count = 1", LineKind::kBlockCount,
       9, 2},
      {"4\t10:00:00\t[P9][T22][M3][Error]Memory alloc fail!", LineKind::kAllocFailed, 9, 22},
      {"5\t10:00:00\t[P9][T2][M3][Warning]Memory alloc fail!", LineKind::kOther, 9, 0},
      {"[P9][T22][M3][Error]Memory alloc fail!", LineKind::kAllocFailed, 9, 22},
      {"[T22][M3][Error]Memory alloc fail!", LineKind::kAllocFailed, std::nullopt, 22},
  };
  // Declared outside the loop on purpose: a fresh one for each step would never meet an old
  // origin.
  LogLine line;
  for (const Step& step : steps) {
    ReadLogLine(step.text, line);
    EXPECT_EQ(line.kind, step.kind) << step.text;
    // A refused line makes no promise about the origin, so it is left unchecked.
    if (step.kind == LineKind::kOther) continue;
    EXPECT_EQ(line.origin.process, step.process) << step.text;
    EXPECT_EQ(line.origin.thread, step.thread) << step.text;
    // Each text carries module 3, so a lost or shifted tag shows here too.
    EXPECT_EQ(line.origin.module, 3) << step.text;
  }
}

}  // namespace
}  // namespace hoardex_leaks
