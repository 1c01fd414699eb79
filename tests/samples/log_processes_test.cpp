// Processes of their own (the log writer, log_writer.cpp) on the log file of the test's
// own sample factory, or two of them at once. The file belongs to the process that
// opened it first: a later one is refused with a notice, and the first keeps every one
// of its lines, whole, across many rotations.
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

  // Starts a log writer on this test's settings, tagged `tag`; what it sends to the
  // debugger output goes to the file returned.
  std::thread StartWriter(const std::string& tag, int* exitCode, std::string* report) {
    *report = Made(tag + ".notices");
    const std::vector<std::string> arguments{scratch_.PathOf("config.ini"), *report, tag,
                                             std::to_string(kLines)};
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

// Every line of each file is one whole line of a writer, none twice, and, with one
// writer, no file past the limit. A process that opens a file another left behind counts
// its own bytes from 0, so there the file may hold what was left plus a limit's worth.
void ExpectWholeLines(const LogFilesContent& content, int writers = 1) {
  EXPECT_EQ(content.broken, 0) << "lines cut or run together";
  EXPECT_EQ(content.repeated, 0);
  EXPECT_EQ(content.nulBytes, 0u);
  if (writers == 1) {
    EXPECT_LE(content.largest, kSizeLimit);
  }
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
  ExpectWholeLines(content, static_cast<int>(tags.size()) - refused);
}

}  // namespace
}  // namespace kavro_test
