// A LogFile that names a file of the configuration's own chain, by whatever name: the
// lines would be appended to the configuration and the first rotation would empty it.
// File output stays off, with a notice naming both, and every file stays as it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kavro/factory.h"
#include "samples/sample_factory_fixture.h"
#include "support/debug_capture.h"

namespace kavro_test {
namespace {

struct ConfigLogFileCase {
  const char* name;
  bool throughStart;      // the registry path names start.ini, which redirects to config.ini
  const char* logFile;    // "{scratch}" stands for the scratch directory
  const char* namedFile;  // the file of the chain it is, in the scratch directory
  const char* logPath;    // the log file's path as the settings place it
};

const ConfigLogFileCase kCases[] = {
    {"ConfigFileByItsName", false, "config.ini", "config.ini", "{scratch}\\config.ini"},
    {"ConfigFileAbsolute", false, "{scratch}\\config.ini", "config.ini", "{scratch}\\config.ini"},
    {"ConfigFileWithDotPart", false, ".\\config.ini", "config.ini", "{scratch}\\.\\config.ini"},
    {"ConfigFileWithDoubledSeparator", false, "{scratch}\\\\config.ini", "config.ini",
     "{scratch}\\\\config.ini"},
    {"ConfigFileWithSlashes", false, "{scratch}/config.ini", "config.ini", "{scratch}/config.ini"},
    {"RedirectingFile", true, "start.ini", "start.ini", "{scratch}\\start.ini"},
    {"RedirectingFileWithDotPart", true, "{scratch}\\.\\start.ini", "start.ini",
     "{scratch}\\.\\start.ini"},
};

void PrintTo(const ConfigLogFileCase& tested, std::ostream* out) { *out << tested.name; }

std::string Expanded(std::string text, const std::string& scratch) {
  const std::string mark = "{scratch}";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
    text.replace(at, mark.size(), scratch);
  }
  if (text.find("/config.ini") != std::string::npos) {
    for (char& c : text) c = c == '\\' ? '/' : c;
  }
  return text;
}

class SampleFactoryConfigLogFile : public SampleFactoryTest,
                                   public ::testing::WithParamInterface<ConfigLogFileCase> {};

TEST_P(SampleFactoryConfigLogFile, IsRefusedAndTheConfigurationStaysWhole) {
  const ConfigLogFileCase& tested = GetParam();
  const std::string scratch = scratch_.path();
  const std::string config = "[Quorvel]\nFileOutput=1\nDebugOutput=1\nLogSizeLimit=10\nLogFile=" +
                             Expanded(tested.logFile, scratch) + "\n";
  const std::string configPath = scratch_.Write("config.ini", config);
  const std::string start = "[Redirect]\nPath=" + configPath + "\n";
  const std::string startPath = scratch_.Write("start.ini", start);
  DebugCapture capture;
  factory_->QueryComponent(361, (tested.throughStart ? startPath : configPath).c_str());
  HelperWords words;
  EXPECT_EQ(Bind(words), nullptr);
  EXPECT_EQ(words.debugOutput.load(), 1);
  EXPECT_EQ(words.fileOutput.load(), 0);
  EXPECT_EQ(factory_->RotateLogFile(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(capture.Texts(),
            std::vector<std::string>{"Quorvel: log file " + Expanded(tested.logPath, scratch) +
                                     " is the configuration file " +
                                     scratch_.PathOf(tested.namedFile) + ", not written\n"});
  EXPECT_EQ(ReadTextFile(configPath), config);
  EXPECT_EQ(ReadTextFile(startPath), start);
  EXPECT_EQ(ReadTextFile(scratch_.PathOf("config.1.ini")), "");
  EXPECT_EQ(ReadTextFile(scratch_.PathOf("start.1.ini")), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleFactoryConfigLogFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfigLogFileCase>& tested) {
                           return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace kavro_test
