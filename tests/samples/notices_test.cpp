// Notices of registered instances and idle modules: on the debugger output, and in the
// log file when file output is on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "samples/sample_factory_fixture.h"
#include "support/debug_capture.h"

namespace kavro_test {
namespace {

// Runs the same three notices twice, with file output off and on, and expects the same texts on
// the debugger output both times. The bool parameter goes into the settings that Configure hands
// to the module, and only the check of the log file depends on it.
class SampleFactoryNotices : public SampleFactoryTest,
                             public ::testing::WithParamInterface<bool> {};

TEST_P(SampleFactoryNotices, ReachTheDebuggerOutputAndTheLogFileWhenItIsOn) {
  const bool fileOutput = GetParam();
  const std::string logFile = Made("notices.log");
  // DebugOutput is left out, so both runs rely on its default of 1 for the captured texts.
  Kavro::IKavroComponentFactory* client = Configure(
      std::string("[Quorvel]\nLogFile=notices.log\nFileOutput=") + (fileOutput ? "1" : "0") + "\n");
  ASSERT_NE(client, nullptr);
  int instance = 0;
  auto* component = reinterpret_cast<Kavro::IComponent*>(&instance);
  const std::vector<std::string> expected = {
      "Quorvel: registered component 3 at " + NoticeAddress(component) + "\n",
      "Quorvel: module " + NoticeAddress(module_.handle()) + " is idle\n",
      "Quorvel: registered component 12 at " + NoticeAddress(nullptr) + "\n",
  };

  DebugCapture capture;
  EXPECT_EQ(client->RegisterInstance(3, component), 1);
  EXPECT_EQ(client->OnModuleIdle(module_.handle()), 1);
  // A null instance is accepted as well, and its notice shows an address of zeros at full pointer
  // width.
  EXPECT_EQ(factory_->RegisterInstance(12, nullptr), 1);

  EXPECT_EQ(capture.Texts(), expected);
  if (fileOutput) {
    EXPECT_EQ(ReadTextFile(logFile), expected[0] + expected[1] + expected[2]);
  } else {
    // With file output off the log file must not even be created, empty or otherwise.
    EXPECT_FALSE(FileExists(logFile));
  }
}

INSTANTIATE_TEST_SUITE_P(FileOutput, SampleFactoryNotices, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& test) {
                           return std::string(test.param ? "On" : "Off");
                         });

}  // namespace
}  // namespace kavro_test
