// The shared log file: opened on first need, rotated into numbered files.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "samples/sample_factory_fixture.h"
#include "support/debug_capture.h"

namespace kavro_test {
namespace {

using SampleFactoryLogFile = SampleFactoryTest;

struct RotationCase {
  const char* name;
  const char* logFile;
  int keep;
  int rotations;
  // Every file that may exist afterwards, with what it holds; null: it does not exist.
  std::vector<std::pair<const char*, const char*>> files;
};

// A size limit below the longest log line: every request rotates.
std::vector<RotationCase> RotationCases() {
  return {
      {"KeepTwo",
       "app.log",
       2,
       3,
       {{"app.log", "line 4\n"},
        {"app.1.log", "line 3\n"},
        {"app.2.log", "line 2\n"},
        {"app.3.log", nullptr}}},
      {"KeepOne",
       "app.log",
       1,
       2,
       {{"app.log", "line 3\n"}, {"app.1.log", "line 2\n"}, {"app.2.log", nullptr}}},
      {"KeepNone", "app.log", 0, 2, {{"app.log", "line 3\n"}, {"app.1.log", nullptr}}},
      {"NameWithoutExtension",
       "app",
       2,
       2,
       {{"app", "line 3\n"}, {"app.1", "line 2\n"}, {"app.2", "line 1\n"}, {"app.3", nullptr}}},
  };
}

// Names the case in test listings, in place of the bytes of the whole case.
void PrintTo(const RotationCase& test, std::ostream* out) { *out << test.name; }

class SampleFactoryRotation : public SampleFactoryTest,
                              public ::testing::WithParamInterface<RotationCase> {};

TEST_P(SampleFactoryRotation, NumbersTheFullFilesAndKeepsAtMostTheConfiguredCount) {
  const RotationCase& rotation = GetParam();
  for (const auto& file : rotation.files) Made(file.first);
  Configure(std::string("[Quorvel]\nFileOutput=1\nLogSizeLimit=100\nLogFile=") + rotation.logFile +
            "\nKeepLogFiles=" + std::to_string(rotation.keep) + "\n");
  HelperWords words;
  Kavro::LogFileRecord* record = Bind(words);
  ASSERT_NE(record, nullptr);

  DebugCapture capture;
  for (int line = 1; line <= rotation.rotations; ++line) {
    WriteThrough(record, "line " + std::to_string(line) + "\n");
    EnterCriticalSection(record->lock);
    const HANDLE next = factory_->RotateLogFile();
    LeaveCriticalSection(record->lock);
    ASSERT_NE(next, INVALID_HANDLE_VALUE);
    EXPECT_EQ(record->file, next);
  }
  WriteThrough(record, "line " + std::to_string(rotation.rotations + 1) + "\n");

  EXPECT_EQ(capture.Texts(), std::vector<std::string>());
  for (const auto& file : rotation.files) {
    const std::string path = scratch_.PathOf(file.first);
    if (file.second == nullptr) {
      EXPECT_FALSE(FileExists(path)) << file.first;
    } else {
      EXPECT_EQ(ReadTextFile(path), file.second) << file.first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleFactoryRotation, ::testing::ValuesIn(RotationCases()),
                         [](const ::testing::TestParamInfo<RotationCase>& test) {
                           return std::string(test.param.name);
                         });

// Several modules share the file, and each asks for a fresh one when its own count says
// so: a request while the file still has room for the longest line (1024 bytes) finds it
// rotated by another module already, and keeps it.
TEST_F(SampleFactoryLogFile, RotatesOnlyWhenTheFileHasNoRoomForAnotherLine) {
  const std::string current = Made("shared.log");
  const std::string numbered = Made("shared.1.log");
  Configure("[Quorvel]\nFileOutput=1\nLogSizeLimit=4096\nLogFile=shared.log\n");
  HelperWords words;
  Kavro::LogFileRecord* record = Bind(words);
  ASSERT_NE(record, nullptr);

  const std::string roomLeft(4096 - 1024, 'a');
  WriteThrough(record, roomLeft);
  EXPECT_EQ(factory_->RotateLogFile(), record->file);
  EXPECT_FALSE(FileExists(numbered));
  EXPECT_EQ(ReadTextFile(current), roomLeft);

  WriteThrough(record, "b");
  EXPECT_EQ(factory_->RotateLogFile(), record->file);
  EXPECT_EQ(ReadTextFile(numbered), roomLeft + "b");
  EXPECT_EQ(ReadTextFile(current), "");
}

// A name that cannot be freed (a directory holds it) stops the numbering: the full file
// keeps its lines and takes the next ones, so nothing is lost.
TEST_F(SampleFactoryLogFile, NumberedNameThatCannotBeFreedKeepsTheFileAndItsLines) {
  const std::string current = Made("app.log");
  scratch_.MakeDirectory("app.1.log");
  Configure("[Quorvel]\nFileOutput=1\nLogSizeLimit=100\nLogFile=app.log\nKeepLogFiles=1\n");
  HelperWords words;
  Kavro::LogFileRecord* record = Bind(words);
  ASSERT_NE(record, nullptr);
  WriteThrough(record, "before\n");

  DebugCapture capture;
  const HANDLE next = factory_->RotateLogFile();
  ASSERT_NE(next, INVALID_HANDLE_VALUE);
  EXPECT_EQ(record->file, next);
  // As a log helper does, the line that asked for the rotation goes straight to the file
  // it gets back, without a seek.
  DWORD written = 0;
  WriteFile(next, "after\n", 6, &written, nullptr);
  EXPECT_EQ(written, 6u);

  const std::string numbered = scratch_.PathOf("app.1.log");
  EXPECT_EQ(capture.Texts(),
            (std::vector<std::string>{
                "Quorvel: cannot delete " + numbered + " (error 5)\n",
                "Quorvel: cannot copy " + current + " to " + numbered + " (error 80)\n"}));
  EXPECT_EQ(ReadTextFile(current), "before\nafter\n");
}

// The error the system gives for opening `path` as the factory opens its log file.
unsigned long OpenError(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  return GetLastError();
}

// A file holds the name of the log file's folder.
TEST_F(SampleFactoryLogFile, UnopenableFileLeavesFileOutputOffAndRotationWithoutFile) {
  const std::string taken = scratch_.Write("taken", "");
  const std::string path = scratch_.PathOf("taken\\app.log");
  const std::string notice = "Quorvel: cannot open log file " + path + " (error " +
                             std::to_string(OpenError(path)) + ")\n";
  Configure("[Quorvel]\nDebugOutput=1\nFileOutput=1\nLogFile=taken\\app.log\n");
  DebugCapture capture;
  HelperWords words;
  EXPECT_EQ(Bind(words), nullptr);
  EXPECT_EQ(words.debugOutput.load(), 1);
  EXPECT_EQ(words.fileOutput.load(), 0);
  EXPECT_EQ(factory_->RotateLogFile(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(capture.Texts(), (std::vector<std::string>{notice, notice}));

  // The next need tries again, and makes the folder.
  RemoveFile(taken);
  made_.Add(path);
  made_.Add(taken);
  HelperWords later;
  Kavro::LogFileRecord* record = Bind(later);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(later.fileOutput.load(), 1);
  WriteThrough(record, "found\n");
  EXPECT_EQ(ReadTextFile(path), "found\n");
}

TEST_F(SampleFactoryLogFile, MissingFoldersOfTheLogFileAreMade) {
  const std::string path = Made("logs\\deeper\\app.log");
  Made("logs\\deeper");
  Made("logs");
  Configure("[Quorvel]\nFileOutput=1\nLogFile=logs\\deeper\\app.log\n");
  DebugCapture capture;
  HelperWords words;
  Kavro::LogFileRecord* record = Bind(words);
  ASSERT_NE(record, nullptr);
  WriteThrough(record, "made\n");
  EXPECT_EQ(ReadTextFile(path), "made\n");
  EXPECT_EQ(capture.Texts(), std::vector<std::string>());
}

TEST_F(SampleFactoryLogFile, NoRotationWithoutFileOutput) {
  Configure("[Quorvel]\nFileOutput=0\n");
  EXPECT_EQ(factory_->RotateLogFile(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FileExists(scratch_.PathOf("Kavro.log")));
}

}  // namespace
}  // namespace kavro_test
