// Log file lines: their numbers, the seek to the end, and rotation at the size limit.
#include <algorithm>

#include "log_fixture.h"

namespace kavro_test {
namespace {

using Texts = std::vector<std::string>;

// Error 6 is ERROR_INVALID_HANDLE, which the seek on kBogusHandle yields.
const char kSeekFailure[] = "Set log file pointer at end fail , error id = 6 !\n";
const char kLookupFailure[] = "Invoke CreateComponent() in Quorvel.dll return null.\n";

// A handle value that no open file has, on either system: every use fails with
// ERROR_INVALID_HANDLE.
const HANDLE kBogusHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x12344));

// Time 0 serves for any time, since hours, minutes and seconds take two digits each; the number's
// own digits do change the length.
size_t LineLength(int32_t number, const std::string& text) {
  return FileLine(number, 0, MessageText(kFirstModuleId, text)).size();
}

// A text that makes the first class's line numbered `number` `length` characters long,
// or as short as that line can be.
std::string TextForLine(int32_t number, size_t length) {
  // The min keeps the unsigned subtraction from wrapping: if the empty line already has 45
  // characters and 40 are wanted, the result is 40 - 40 = 0 fill characters.
  return std::string(length - std::min(length, LineLength(number, "")), 'x');
}

// Both helpers draw on one counter in the log module, so the second helper's line is number 1
// between the first one's 0 and 2.
TEST_F(LogTest, LinesGoAtTheEndNumberedFromZeroAcrossAllHelpersOfTheModule) {
  const std::string earlier = "written before\n";
  OpenFile file(scratch.Write("log.txt", earlier));
  const TimeSpan span;
  factory->SetLogBinding(0, 1, 1, nullptr, file.handle(), Kavro::kDefaultLogSizeLimit);
  LogProbe* first = CreateFirst();
  LogProbe* second = CreateSecond();
  Log(first, "one");
  Log(second, "two");
  Log(first, "three");
  const std::string text = file.Text();
  EXPECT_EQ(text, earlier + span.Expect(text.substr(earlier.size()),
                                        {{0, MessageText(kFirstModuleId, "one")},
                                         {1, MessageText(kSecondModuleId, "two")},
                                         {2, MessageText(kFirstModuleId, "three")}}));
  EXPECT_EQ(LineCounter(), 3);
  // What the file held when the helpers bound counts as much as the lines they wrote.
  EXPECT_EQ(BytesWritten(), text.size());
  // The debug flag is 0, so the lines reach the file and nothing else.
  EXPECT_TRUE(capture.Texts().empty());
}

// The seek failure goes to the debugger output even with the debug flag 0; the flag only decides
// whether the message itself comes before it.
TEST_F(LogTest, AFailedSeekIsReportedWhateverTheDebugFlagAndTheLineTakesNoNumber) {
  for (const int32_t debugFlag : {0, 1}) {
    SCOPED_TRACE(debugFlag);
    OpenFile file(scratch.Write("log" + std::to_string(debugFlag) + ".txt", ""));
    const TimeSpan span;
    LogProbe* failing = CreateBound(debugFlag, 1, kBogusHandle);
    // A helper keeps the binding it got when built, so this new one reaches only the second helper
    // and the first stays on the bogus handle.
    factory->SetLogBinding(0, 1, 1, nullptr, file.handle(), Kavro::kDefaultLogSizeLimit);
    LogProbe* working = CreateSecond();
    // Read rather than assumed, because the counter runs on between the passes: 0 in the first, 1
    // in the second after "kept" took 0.
    const int32_t number = LineCounter();
    const uint32_t bytes = BytesWritten();
    capture.Clear();
    Log(failing, "dropped");
    const Texts expected = debugFlag != 0
                               ? Texts{MessageText(kFirstModuleId, "dropped"), kSeekFailure}
                               : Texts{kSeekFailure};
    EXPECT_EQ(capture.Texts(), expected);
    EXPECT_EQ(LineCounter(), number);
    EXPECT_EQ(BytesWritten(), bytes);
    // The dropped line gave its number back to the module, so the next line, from another helper,
    // carries it without a gap.
    Log(working, "kept");
    EXPECT_EQ(file.Text(),
              span.Expect(file.Text(), {{number, MessageText(kSecondModuleId, "kept")}}));
  }
}

// Fills the log file to 60 bytes of a limit of 100, then logs a line of 40 + extra
// characters (where the ids are short enough for a line of 40; the lengths grow with
// them otherwise).
class LogRotationTest : public LogTest {
 protected:
  // With fitting at 40, the first line has 60 characters, the limit is 60 + 40 = 100, and the
  // second line has 40 + extra. Extra 0 ends exactly at 100 and extra 1 would reach 101. If an
  // empty line already needs 44, the sizes become 64, 108 and 44 + extra, and the same boundary is
  // tested.
  void LogPastFirstLine(size_t extra) {
    const size_t fitting = std::max<size_t>(40, LineLength(1, ""));
    const std::string firstText = TextForLine(0, fitting + 20);
    const uint32_t limit = static_cast<uint32_t>(LineLength(0, firstText) + fitting);
    const std::string secondText = TextForLine(1, fitting + extra);
    // Fails if the line could not be given its exact length, for instance because FileLine cut it;
    // the boundary would then not be the one tested.
    ASSERT_EQ(LineLength(1, secondText), fitting + extra);
    limitBytes = limit;
    secondLength = static_cast<uint32_t>(fitting + extra);
    LogProbe* probe = CreateBound(0, 1, current.handle(), limit);
    // Queued before any line is logged, so the next file is ready whichever line causes the
    // rotation.
    factory->QueueRotation(next.handle());
    Log(probe, firstText);
    ASSERT_EQ(BytesWritten(), limit - fitting);
    // Drops the calls made while binding, so the tests see only those that the second and third
    // lines cause.
    factory->ClearJournal();
    Log(probe, secondText);
    // Taken before "after" is logged, because that line changes the count again and would hide
    // whether the second one rotated.
    bytesAfterSecond = BytesWritten();
    firstLine = {0, MessageText(kFirstModuleId, firstText)};
    secondLine = {1, MessageText(kFirstModuleId, secondText)};
    Log(probe, "after");
  }

  OpenFile current{scratch.Write("current.txt", "")};
  OpenFile next{scratch.Write("next.txt", "")};
  uint32_t limitBytes = 0;
  uint32_t secondLength = 0;
  uint32_t bytesAfterSecond = 0;
  ExpectedLine firstLine{};
  ExpectedLine secondLine{};
  const ExpectedLine afterLine{2, MessageText(kFirstModuleId, "after")};
  // Starts when the fixture is built, before any line is logged, so each line's time falls within
  // it.
  const TimeSpan span;
};

// The limit itself is still allowed: 60 + 40 = 100 does not rotate, and the single rotation in the
// journal belongs to "after".
TEST_F(LogRotationTest, ALineThatFillsTheFileToTheLimitStays) {
  LogPastFirstLine(0);
  EXPECT_EQ(bytesAfterSecond, limitBytes);
  EXPECT_EQ(current.Text(), span.Expect(current.Text(), {firstLine, secondLine}));
  // The file is full: the next line rotates.
  EXPECT_EQ(factory->Journal(), (Texts{"CreateComponent(361,0)", "factory.RotateLogFile()"}));
  EXPECT_EQ(next.Text(), span.Expect(next.Text(), {afterLine}));
  EXPECT_EQ(BytesWritten(), next.Text().size());
}

TEST_F(LogRotationTest, ALineThatWouldPassTheLimitRotatesTheFileFirst) {
  LogPastFirstLine(1);
  // The count starts over with the new file, so it is the second line's length alone, 41 rather
  // than 101 in the example.
  EXPECT_EQ(bytesAfterSecond, secondLength);
  EXPECT_EQ(factory->Journal(), (Texts{"CreateComponent(361,0)", "factory.RotateLogFile()"}));
  EXPECT_EQ(current.Text(), span.Expect(current.Text(), {firstLine}));
  EXPECT_EQ(next.Text(), span.Expect(next.Text(), {secondLine, afterLine}));
  EXPECT_EQ(BytesWritten(), next.Text().size());
  // The helper never closes a log file: both handles are still open.
  EXPECT_TRUE(current.Close());
  EXPECT_TRUE(next.Close());
}

// A file that an earlier run filled in part has that much less room: the limit is the
// file's size, not what one run wrote to it.
TEST_F(LogTest, WhatTheFileHeldAtBindingCountsTowardsTheLimit) {
  const std::string earlier = std::string(200, 'e') + "\n";
  OpenFile current(scratch.Write("current.txt", earlier));
  OpenFile next(scratch.Write("next.txt", ""));
  const TimeSpan span;
  // The earlier text is 201 bytes, and the limit leaves room for exactly one more line, "fits". A
  // count that began at 0 would let "rotates" into the same file.
  const uint32_t limit = static_cast<uint32_t>(earlier.size() + LineLength(0, "fits"));
  LogProbe* probe = CreateBound(0, 1, current.handle(), limit);
  EXPECT_EQ(BytesWritten(), earlier.size());
  factory->QueueRotation(next.handle());
  factory->ClearJournal();
  Log(probe, "fits");
  EXPECT_TRUE(factory->Journal().empty());
  Log(probe, "rotates");
  EXPECT_EQ(factory->Journal(), (Texts{"CreateComponent(361,0)", "factory.RotateLogFile()"}));
  EXPECT_EQ(current.Text(), earlier + span.Expect(current.Text().substr(earlier.size()),
                                                  {{0, MessageText(kFirstModuleId, "fits")}}));
  EXPECT_EQ(next.Text(), span.Expect(next.Text(), {{1, MessageText(kFirstModuleId, "rotates")}}));
  EXPECT_EQ(BytesWritten(), next.Text().size());
}

// The limit equals the first, empty line, so the second must rotate, and no next file has been
// queued for it.
TEST_F(LogTest, NoNextFileDropsThisAndEveryLaterLine) {
  OpenFile file(scratch.Write("log.txt", ""));
  const TimeSpan span;
  LogProbe* probe = CreateBound(0, 1, file.handle(), static_cast<uint32_t>(LineLength(0, "")));
  Log(probe, "");
  factory->ClearJournal();
  Log(probe, "dropped at the rotation");
  EXPECT_EQ(factory->Journal(), (Texts{"CreateComponent(361,0)", "factory.RotateLogFile()"}));
  // The line dropped at the rotation had already taken number 1, unlike one dropped by a failed
  // seek; the later line takes none.
  EXPECT_EQ(LineCounter(), 2);
  EXPECT_EQ(BytesWritten(), 0u);
  factory->ClearJournal();
  // A file is available again, but the helper has given up on its log file: it neither asks the
  // factory nor counts the line.
  factory->QueueRotation(file.handle());
  Log(probe, "dropped at once");
  EXPECT_TRUE(factory->Journal().empty());
  EXPECT_EQ(LineCounter(), 2);
  EXPECT_EQ(file.Text(), span.Expect(file.Text(), {{0, MessageText(kFirstModuleId, "")}}));
  EXPECT_TRUE(capture.Texts().empty());
}

// A failed lookup, unlike a rotation that yields no file, keeps the current file in use: the lines
// go past the limit, and each one repeats the lookup and its report.
TEST_F(LogTest, WithoutAFactoryComponentAtTheLimitLinesStayInTheFileAndEachTriesAgain) {
  OpenFile current(scratch.Write("current.txt", ""));
  OpenFile next(scratch.Write("next.txt", ""));
  const TimeSpan span;
  LogProbe* probe = CreateBound(0, 1, current.handle(), static_cast<uint32_t>(LineLength(0, "")));
  Log(probe, "");
  factory->SetCreateReturnsNull(1);
  factory->ClearJournal();
  Log(probe, "over");
  Log(probe, "further over");
  EXPECT_EQ(factory->Journal(), (Texts{"CreateComponent(361,0)", "CreateComponent(361,0)"}));
  EXPECT_EQ(capture.Texts(), (Texts{kLookupFailure, kLookupFailure}));
  EXPECT_EQ(BytesWritten(), current.Text().size());

  // Once the component can be had again, the next line over the limit rotates as usual, and the
  // numbering goes on at 3.
  factory->SetCreateReturnsNull(0);
  factory->QueueRotation(next.handle());
  Log(probe, "rotated");
  EXPECT_EQ(current.Text(),
            span.Expect(current.Text(), {{0, MessageText(kFirstModuleId, "")},
                                         {1, MessageText(kFirstModuleId, "over")},
                                         {2, MessageText(kFirstModuleId, "further over")}}));
  EXPECT_EQ(next.Text(), span.Expect(next.Text(), {{3, MessageText(kFirstModuleId, "rotated")}}));
  EXPECT_EQ(BytesWritten(), next.Text().size());
}

// With the module gone altogether, the failed lookup at the limit is silent, whereas a component
// that comes back null is reported.
TEST_F(LogTest, AFactoryModuleUnloadedBeforeTheLimitLeavesLinesInTheCurrentFile) {
  OpenFile file(scratch.Write("log.txt", ""));
  const TimeSpan span;
  LogProbe* probe = CreateBound(0, 1, file.handle(), static_cast<uint32_t>(LineLength(0, "")));
  UnloadFactoryModule();
  // The test means nothing if another reference still holds the module, so this is checked before
  // logging.
  ASSERT_EQ(GetModuleHandleA("Quorvel.dll"), nullptr);
  Log(probe, "");
  Log(probe, "over");
  Log(probe, "further over");
  EXPECT_EQ(file.Text(),
            span.Expect(file.Text(), {{0, MessageText(kFirstModuleId, "")},
                                      {1, MessageText(kFirstModuleId, "over")},
                                      {2, MessageText(kFirstModuleId, "further over")}}));
  EXPECT_EQ(BytesWritten(), file.Text().size());
  EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
}  // namespace kavro_test
