// Two real modules, the allocator and the log test module, writing through their own
// log helpers to the sample factory's one log file, while the host opens files of its
// own around a rotation.
#include <gtest/gtest.h>

#include <string>

#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "log/log_probe.h"
#include "samples/sample_factory_fixture.h"
#include "support/occurrences.h"

namespace kavro_test {
namespace {

using SampleFactoryModules = SampleFactoryTest;

HANDLE CreateHostFile(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Each helper copies the file's handle when it binds and keeps it until its own module's
// count asks for a fresh file: the log test module's rotation must leave the
// allocator's copy on the log file, even though the host has freed a lower handle value
// and opens a file of its own right after.
TEST_F(SampleFactoryModules, RotationByOneModuleLeavesTheOtherOnTheLogFile) {
  const std::string current = Made("shared.log");
  const std::string numbered = Made("shared.1.log");
  const std::string later = Made("later.txt");
  const HANDLE earlierFile = CreateHostFile(Made("earlier.txt"));
  ASSERT_NE(earlierFile, INVALID_HANDLE_VALUE);
  Configure(
      "[Quorvel]\nDebugOutput=0\nFileOutput=1\nLogSizeLimit=2048\nLogFile=shared.log\n"
      "KeepLogFiles=1\n");

  LoadedModule hoardex(BesideTheModules(KAVRO_HOARDEX_FILE));
  hoardex.Export<Kavro::SetFactoryHandleFn>("SetFactoryHandle")(module_.handle());
  auto* allocator = static_cast<Kavro::IHoardex*>(
      hoardex.Export<Kavro::CreateComponentFn>("CreateComponent")(3, 17));
  ASSERT_NE(allocator, nullptr);
  LoadedModule logModule(BesideTheModules("LogTestModule.dll"));
  const auto logString = logModule.Export<decltype(&ProbeLogString)>("ProbeLogString");
  LogProbe* probe = logModule.Export<decltype(&ProbeCreateFirst)>("ProbeCreateFirst")();
  ASSERT_NE(probe, nullptr);
  CloseHandle(earlierFile);

  const std::string text(200, 'x');
  int lines = 0;
  while (!FileExists(numbered) && lines < 100) {
    logString(probe, "probe line %s", text.c_str());
    ++lines;
  }
  ASSERT_TRUE(FileExists(numbered)) << "no rotation after " << lines << " lines";
  const HANDLE laterFile = CreateHostFile(later);
  ASSERT_NE(laterFile, INVALID_HANDLE_VALUE);
  int foreign = 0;
  EXPECT_EQ(allocator->Free(&foreign), 0);
  DWORD written = 0;
  WriteFile(laterFile, "host\n", 5, &written, nullptr);
  CloseHandle(laterFile);

  EXPECT_EQ(ReadTextFile(later), "host\n");
  const std::string before = ReadTextFile(numbered);
  const std::string after = ReadTextFile(current);
  EXPECT_EQ(CountOccurrences(before + after, "probe line " + text + "\n"),
            static_cast<size_t>(lines));
  EXPECT_EQ(CountOccurrences(before, "Quorvel: registered component 3 at"), 1u);
  EXPECT_EQ(CountOccurrences(after, "Try to free memory not alloced by me."), 1u);

  logModule.Export<decltype(&ProbeDestroy)>("ProbeDestroy")(probe);
  allocator->Release(1);
}

}  // namespace
}  // namespace kavro_test
