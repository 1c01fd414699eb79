// Processes of their own (the log writer, log_writer.cpp) on the log file of the test's
// own sample factory, two of them at once or one after another. The file belongs to the
// process that opened it first: a later one is refused with a notice, and the first keeps
// every one of its lines, whole, across many rotations. A process that opens the file
// another left behind counts what it holds towards the size limit.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "log/log_probe.h"
#include "platform/child_process.h"
#include "samples/log_writer.h"
#include "samples/sample_factory_fixture.h"

namespace kavro_test {
namespace {

constexpr int kLines = 2000;
constexpr size_t kSizeLimit = 20000;
constexpr int kKeptFiles = 100;  // every file the writers fill
const char kSettings[] =
    "[Quorvel]\nDebugOutput=0\nFileOutput=1\nLogSizeLimit=20000\nLogFile=shared.log\n"
    "KeepLogFiles=100\n";

class SampleFactoryProcesses : public SampleFactoryTest {
 protected:
  void SetUp() override {
    SampleFactoryTest::SetUp();
    logFiles_.push_back(Made("shared.log"));
    for (int number = 1; number <= kKeptFiles; ++number) {
      logFiles_.push_back(Made("shared." + std::to_string(number) + ".log"));
    }
    Configure(kSettings);
  }

  // Starts a log writer of `lines` lines on this test's settings, tagged `tag`; what it
  // sends to the debugger output goes to the file returned.
  std::thread StartWriter(const std::string& tag, int* exitCode, std::string* report,
                          int lines = kLines) {
    *report = Made(tag + ".notices");
    const std::vector<std::string> arguments{scratch_.PathOf("config.ini"), *report, tag,
                                             std::to_string(lines)};
    return std::thread([arguments, exitCode] {
      *exitCode = RunProgram(JoinPath(ExecutableDirectory(), KAVRO_LOG_WRITER_NAME), arguments);
    });
  }

  // The notice of a process that finds the log file open in another.
  std::string Refusal() const {
    return "Quorvel: cannot open log file " + logFiles_[0] + " (error 32)\n";
  }

  std::vector<std::string> logFiles_;
};

// Every line of each file is one whole line of a writer, none twice, and no file past the
// limit, however many processes wrote to it in turn.
void ExpectWholeLines(const LogFilesContent& content) {
  EXPECT_EQ(content.broken, 0) << "lines cut or run together";
  EXPECT_EQ(content.repeated, 0);
  EXPECT_EQ(content.nulBytes, 0u);
  EXPECT_LE(content.largest, kSizeLimit);
}

TEST_F(SampleFactoryProcesses, AProcessStartedWhileTheFileIsOpenIsRefused) {
  LoadedModule logModule(BesideTheModules("LogTestModule.dll"));
  const auto logString = logModule.Export<decltype(&ProbeLogString)>("ProbeLogString");
  LogProbe* probe = logModule.Export<decltype(&ProbeCreateFirst)>("ProbeCreateFirst")();
  ASSERT_NE(probe, nullptr);

  int exitCode = -1;
  std::string report;
  std::thread writer = StartWriter("child", &exitCode, &report);
  for (int index = 0; index < kLines; ++index) {
    logString(probe, "%s", LogWriterText("host", index).c_str());
  }
  writer.join();
  logModule.Export<decltype(&ProbeDestroy)>("ProbeDestroy")(probe);

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(ReadTextFile(report), Refusal());
  LogFilesContent content = ReadLogFiles(logFiles_);
  EXPECT_EQ(content.kept["host"].size(), size_t{kLines});
  EXPECT_EQ(content.kept["child"].size(), 0u);
  ExpectWholeLines(content);
}

// Whichever process opens the file first keeps all its lines; the other is refused, or
// (when the first had closed it already) keeps all of its own as well.
TEST_F(SampleFactoryProcesses, TwoProcessesAtOnceNeverShareTheFile) {
  const std::vector<std::string> tags{"first", "second"};
  std::vector<int> exitCodes(tags.size(), -1);
  std::vector<std::string> reports(tags.size());
  std::vector<std::thread> writers;
  for (size_t i = 0; i < tags.size(); ++i) {
    writers.push_back(StartWriter(tags[i], &exitCodes[i], &reports[i]));
  }
  for (std::thread& writer : writers) writer.join();

  LogFilesContent content = ReadLogFiles(logFiles_);
  int refused = 0;
  for (size_t i = 0; i < tags.size(); ++i) {
    SCOPED_TRACE(tags[i]);
    EXPECT_EQ(exitCodes[i], 0);
    const std::string notices = ReadTextFile(reports[i]);
    if (notices.empty()) {
      EXPECT_EQ(content.kept[tags[i]].size(), size_t{kLines}) << "lines lost";
    } else {
      ++refused;
      EXPECT_EQ(notices, Refusal());
      EXPECT_EQ(content.kept[tags[i]].size(), 0u);
    }
  }
  EXPECT_LT(refused, 2);
  ExpectWholeLines(content);
}

// Runs one after another, each writing a little more than half the limit: each later run
// finds the file as full as the earlier ones left it, so it is rotated at the limit
// rather than growing by up to a limit's worth with every run.
TEST_F(SampleFactoryProcesses, RunsOneAfterAnotherKeepTheFileWithinTheLimit) {
  constexpr int kLinesPerRun = 60;
  const std::vector<std::string> tags{"first", "second", "third"};
  for (const std::string& tag : tags) {
    SCOPED_TRACE(tag);
    int exitCode = -1;
    std::string report;
    StartWriter(tag, &exitCode, &report, kLinesPerRun).join();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadTextFile(report), "");
    if (tag == tags.front()) {
      const size_t written = ReadTextFile(logFiles_[0]).size();
      EXPECT_GT(written, kSizeLimit / 2);
      EXPECT_LT(written, kSizeLimit);
    }
  }
  LogFilesContent content = ReadLogFiles(logFiles_);
  for (const std::string& tag : tags) {
    EXPECT_EQ(content.kept[tag].size(), size_t{kLinesPerRun}) << tag << ": lines lost";
  }
  ExpectWholeLines(content);
  EXPECT_TRUE(FileExists(logFiles_[1])) << "never rotated";
}

}  // namespace
}  // namespace kavro_test
