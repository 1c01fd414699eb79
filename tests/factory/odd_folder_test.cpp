// The executable in a folder whose name has no exact form among the module's paths: on
// Windows a fullwidth backslash (U+FF3C), which the ANSI call gives as a backslash; on
// POSIX a backslash, which the Windows form would take as a separator. Either way the
// name would lead to another folder, app\bin, where run_from_odd_folder.cmake has planted
// a Kavro.ini that names the double (the odd folder holds one too). There is no
// executable directory: neither is read, and nothing loads.
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

#include "factory_probe.h"
#include "platform.h"
#include "support/debug_capture.h"
#include "support/loaded_module.h"

namespace kavro_test {
namespace {

// bin/ of the build in module form, from the runner: the test cannot take it from its
// own path.
std::string BinDirectory() {
  const char* bin = std::getenv("KAVRO_TEST_BIN");
  return bin != nullptr ? bin : "";
}

TEST(OddExecutableFolder, HasNoDirectoryAndNothingBesideItIsRead) {
  ASSERT_FALSE(BinDirectory().empty()) << "run_from_odd_folder.cmake runs this test";
  char exact[260] = {};
  EXPECT_EQ(KavroGetModuleFileName(nullptr, exact, sizeof exact), 0u) << exact;
  char ansi[261] = {};
  if (GetModuleFileNameA(nullptr, ansi, sizeof ansi - 1) != 0) {
    EXPECT_THAT(ansi, ::testing::HasSubstr("\\app\\bin\\")) << "the look-alike the system gives";
  }

  DebugCapture capture;
  LoadedModule probe(BinDirectory() + "\\factory\\FactoryProbe.dll");
  const auto openHandle = probe.Export<decltype(&ProbeOpenHandle)>("ProbeOpenHandle");
  EXPECT_EQ(openHandle(0), nullptr);
  EXPECT_THAT(capture.Texts(), ::testing::ElementsAre("[Kavro_Error] Load Quorvel.dll Fail.\n"));
  EXPECT_EQ(GetModuleHandleA("Quorvel.dll"), nullptr);
}

}  // namespace
}  // namespace kavro_test
