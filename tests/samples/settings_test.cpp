// The sample factory's settings: section "Quorvel" of the configuration file, which the
// first query or binding picks.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kavro/factory.h"
#include "samples/sample_factory_fixture.h"
#include "support/debug_capture.h"

namespace kavro_test {
namespace {

// Checks which configuration file the sample factory takes its settings from and what it makes of
// their values. The tests write ini files into the scratch directory, start the choice of a file
// with a query or a binding, and then bind a HelperWords to see the two flags and the log record
// handed out. Text written through the record and read back by path shows which log file was
// really opened. Since the choice is made once for a loaded module, each test depends on the fresh
// module its fixture loads.
struct SettingsCase {
  const char* name;
  std::string ini;  // "{scratch}" stands for the scratch directory
  int32_t debugOutput;
  int32_t fileOutput;
  const char* logFile;  // in the scratch directory; null: no record is handed out
  uint32_t sizeLimit;
  std::vector<std::string> notices;
};

std::vector<SettingsCase> SettingsCases() {
  return {
      {"AllKeys",
       "[Quorvel]\nLogFile=app.log\nLogSizeLimit=5000\nDebugOutput=0\nFileOutput=1\n"
       "KeepLogFiles=2\n",
       0,
       1,
       "app.log",
       5000,
       {}},
      {"NoSection", "[361]\nDLL=Quorvel.dll\nFileOutput=1\n", 1, 0, nullptr, 0, {}},
      {"FileOutputAlone",
       "[Quorvel]\nFileOutput=1\n",
       1,
       1,
       "Kavro.log",
       Kavro::kDefaultLogSizeLimit,
       {}},
      {"LargestValuesAndAbsoluteLogFile",
       "[Quorvel]\nFileOutput=1\nLogSizeLimit=4294967295\nKeepLogFiles=1000\n"
       "LogFile={scratch}\\absolute.log\n",
       1,
       1,
       "absolute.log",
       4294967295u,
       {}},
      {"InvalidValues",
       "[Quorvel]\nLogSizeLimit=0\nDebugOutput=yes\nFileOutput=1\nKeepLogFiles=-1\n",
       1,
       1,
       "Kavro.log",
       Kavro::kDefaultLogSizeLimit,
       {"Quorvel: LogSizeLimit \"0\" is not valid, using 41943040\n",
        "Quorvel: DebugOutput \"yes\" is not valid, using 1\n",
        "Quorvel: KeepLogFiles \"-1\" is not valid, using 3\n"}},
      {"ValuesOutOfRange",
       "[Quorvel]\nLogSizeLimit=4294967296\nDebugOutput=0\nFileOutput=2\nKeepLogFiles=1001\n",
       0,
       0,
       nullptr,
       0,
       {"Quorvel: LogSizeLimit \"4294967296\" is not valid, using 41943040\n",
        "Quorvel: FileOutput \"2\" is not valid, using 0\n",
        "Quorvel: KeepLogFiles \"1001\" is not valid, using 3\n"}},
  };
}

// Names the case in test listings, in place of the bytes of the whole case.
void PrintTo(const SettingsCase& test, std::ostream* out) { *out << test.name; }

class SampleFactorySettings : public SampleFactoryTest,
                              public ::testing::WithParamInterface<SettingsCase> {};

// Replaces each mark, searching again from the start after every replacement. The loop ends only
// if `scratch` does not itself contain the mark.
std::string Expand(std::string text, const std::string& scratch) {
  const std::string mark = "{scratch}";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
    text.replace(at, mark.size(), scratch);
  }
  return text;
}

TEST_P(SampleFactorySettings, BindingSetsTheFlagsAndHandsOutTheConfiguredFile) {
  const SettingsCase& setting = GetParam();
  // Registered in every case, because the cases without a record check that the default log was
  // not created either.
  const std::string defaultLog = Made("Kavro.log");
  const std::string logFile = setting.logFile != nullptr ? Made(setting.logFile) : "";
  // Starts before Configure, so that notices of invalid values are caught whether they come from
  // the query or from the binding. Their order has to match as well.
  DebugCapture capture;
  Configure(Expand(setting.ini, scratch_.path()));
  HelperWords words;
  Kavro::LogFileRecord* record = Bind(words);

  EXPECT_EQ(capture.Texts(), setting.notices);
  EXPECT_EQ(words.debugOutput.load(), setting.debugOutput);
  EXPECT_EQ(words.fileOutput.load(), setting.fileOutput);
  if (setting.logFile == nullptr) {
    EXPECT_EQ(record, nullptr);
    EXPECT_FALSE(FileExists(defaultLog));
    return;
  }
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->lock, nullptr);
  EXPECT_EQ(record->sizeLimit, setting.sizeLimit);
  // Writing through the handed-out handle and reading by path proves that the record belongs to
  // the configured file, not just that some file was opened.
  WriteThrough(record, "probe\n");
  EXPECT_EQ(ReadTextFile(logFile), "probe\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleFactorySettings, ::testing::ValuesIn(SettingsCases()),
                         [](const ::testing::TestParamInfo<SettingsCase>& test) {
                           return std::string(test.param.name);
                         });

using SampleFactoryConfigFile = SampleFactoryTest;

TEST_F(SampleFactoryConfigFile, RelativeRegistryPathIsBesideTheExecutable) {
  scratch_.Write("relative.ini", "[Quorvel]\nDebugOutput=0\nFileOutput=1\nLogFile=relative.log\n");
  const std::string logFile = Made("relative.log");
  // Cuts the executable's directory and the backslash after it from the scratch path, which
  // therefore has to lie below that directory. With C:\\t as the executable's directory and
  // C:\\t\\s as the scratch directory, the result is s\\relative.ini.
  const std::string relative =
      scratch_.path().substr(ExecutableDirectory().size() + 1) + "\\relative.ini";
  // Queries directly, because Configure would pass the full path of config.ini.
  factory_->QueryComponent(361, relative.c_str());
  HelperWords words;
  Kavro::LogFileRecord* record = Bind(words);
  EXPECT_EQ(words.debugOutput.load(), 0);
  ASSERT_NE(record, nullptr);
  WriteThrough(record, "relative\n");
  EXPECT_EQ(ReadTextFile(logFile), "relative\n");
}

// config.ini redirects absolutely to second.ini, which redirects relatively to third.ini;
// a relative redirection is final, so third.ini's own redirection is not followed.
TEST_F(SampleFactoryConfigFile, RedirectionsAreFollowedAsTheFrameworkFollowsThem) {
  const std::string second = scratch_.PathOf("second.ini");
  // Only third.ini sets DebugOutput=0 together with FileOutput=1, so the flags 0 and 1 below can
  // come from no other file of the chain. The file fourth.ini is never written.
  scratch_.Write("second.ini", "[Redirect]\nPath=third.ini\n[Quorvel]\nFileOutput=0\n");
  scratch_.Write("third.ini",
                 "[Redirect]\nPath=fourth.ini\n[Quorvel]\nDebugOutput=0\nFileOutput=1\n"
                 "LogFile=third.log\n");
  const std::string logFile = Made("third.log");
  Configure("[Redirect]\nPath=" + second + "\n[Quorvel]\nFileOutput=0\n");
  HelperWords words;
  Kavro::LogFileRecord* record = Bind(words);
  EXPECT_EQ(words.debugOutput.load(), 0);
  EXPECT_EQ(words.fileOutput.load(), 1);
  ASSERT_NE(record, nullptr);
  WriteThrough(record, "third\n");
  EXPECT_EQ(ReadTextFile(logFile), "third\n");
}

// Chains of absolute redirections end where the framework ends them: at the first file
// whose redirection comes back to a file already read, or else at the file without one.
struct RedirectChainCase {
  const char* name;
  std::vector<int> targets;  // file i redirects to file targets[i]; -1: no redirection
  int inUse;                 // the file whose settings apply
};

// In LoopBackFromTheThird, file 0 leads to 1 and 1 to 2. File 2 points back to 0, which has been
// read already, so the chain stops and the settings of file 2 apply. In Itself the very first
// redirection comes back, so file 0 stays in use.
const RedirectChainCase kRedirectChainCases[] = {
    {"Itself", {0}, 0},
    {"LoopOfTwo", {1, 0}, 1},
    {"LoopBackFromTheThird", {1, 2, 0}, 2},
    {"ChainOfTwenty", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, -1}, 19},
};

class SampleFactoryRedirectChain : public SampleFactoryTest,
                                   public ::testing::WithParamInterface<RedirectChainCase> {};

void PrintTo(const RedirectChainCase& test, std::ostream* out) { *out << test.name; }

TEST_P(SampleFactoryRedirectChain, SettingsComeFromTheFileTheFrameworkUses) {
  const RedirectChainCase& chain = GetParam();
  const int files = static_cast<int>(chain.targets.size());
  const auto name = [](int file) { return "r" + std::to_string(file); };
  for (int file = 0; file < files; ++file) {
    // The redirection is written with a full path, because a relative one would be final and end
    // the chain after one step.
    const int target = chain.targets[file];
    const std::string redirect =
        target < 0 ? "" : "[Redirect]\nPath=" + scratch_.PathOf(name(target) + ".ini") + "\n";
    // Each file names a log of its own while the flags are the same in all of them, so the log
    // that receives the text tells which file was used.
    Made(name(file) + ".log");
    scratch_.Write(
        name(file) + ".ini",
        redirect + "[Quorvel]\nDebugOutput=0\nFileOutput=1\nLogFile=" + name(file) + ".log\n");
  }
  factory_->QueryComponent(361, scratch_.PathOf(name(0) + ".ini").c_str());
  HelperWords words;
  Kavro::LogFileRecord* record = Bind(words);
  EXPECT_EQ(words.debugOutput.load(), 0);
  ASSERT_NE(record, nullptr);
  WriteThrough(record, "in use\n");
  // Checks the whole chain, so that a log written for a file that was merely passed through would
  // show too.
  for (int file = 0; file < files; ++file) {
    EXPECT_EQ(ReadTextFile(scratch_.PathOf(name(file) + ".log")),
              file == chain.inUse ? "in use\n" : "")
        << name(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleFactoryRedirectChain,
                         ::testing::ValuesIn(kRedirectChainCases),
                         [](const ::testing::TestParamInfo<RedirectChainCase>& test) {
                           return std::string(test.param.name);
                         });

// The only test that writes Kavro.ini beside the executable, and the only one that binds
// before any query.
TEST_F(SampleFactoryConfigFile, BindingFirstReadsKavroIniBesideTheExecutableOnce) {
  const std::string kavroIni = JoinPath(ExecutableDirectory(), "Kavro.ini");
  // Added directly, since Made builds paths in the scratch directory and this file lies outside
  // it. Adding it before it is written means it is removed even when an assertion ends the test
  // early.
  made_.Add(kavroIni);
  const std::string logFile = Made("default.log");
  // The log is given by its full path: a relative name is taken from the folder of the
  // configuration file, which here would put the log beside the executable.
  WriteTextFile(kavroIni, "[Quorvel]\nDebugOutput=0\nFileOutput=1\nLogFile=" + logFile + "\n");
  HelperWords first;
  Kavro::LogFileRecord* record = Bind(first);
  EXPECT_EQ(first.debugOutput.load(), 0);
  ASSERT_NE(record, nullptr);

  // Asks for the opposite of both flags. The second binding still gets 0 and 1 and the same
  // record, so the later query has not replaced the settings read by the first binding.
  Configure("[Quorvel]\nDebugOutput=1\nFileOutput=0\n");
  HelperWords second;
  EXPECT_EQ(Bind(second), record);
  EXPECT_EQ(second.debugOutput.load(), 0);
  EXPECT_EQ(second.fileOutput.load(), 1);
  WriteThrough(record, "default\n");
  EXPECT_EQ(ReadTextFile(logFile), "default\n");
}

}  // namespace
}  // namespace kavro_test
