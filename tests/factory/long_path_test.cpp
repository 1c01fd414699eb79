// The executable's path longer than the 259 characters that GetModuleFileNameA holds:
// the system cuts it, and the last backslash of what is left is a parent directory's.
// run_from_long_path.cmake copies this test into such a directory and runs it there; a
// Kavro.ini in the parent that the cut leads to names the double. The cut path is no
// directory: nothing is read from the parent, and the load fails as it is reported.
#include <gmock/gmock.h>

#include <string>

#include "probe_fixture.h"

namespace kavro_test {
namespace {

constexpr size_t kHeld = 259;  // what a 260-byte buffer holds

TEST_F(ProbeTest, ACutExecutablePathIsNoDirectory) {
  const std::string directory = ExecutableDirectory();
  ASSERT_GT(directory.size(), kHeld) << "run_from_long_path.cmake runs this test";
  const std::string cut = directory.substr(0, kHeld);
  const std::string parent = cut.substr(0, cut.rfind('\\'));
  ASSERT_NE(parent, directory) << "the cut must fall inside the directory's own name";
  const std::string planted = JoinPath(parent, "Kavro.ini");
  WriteTextFile(planted, "[361]\nDLL=" + JoinPath(BinDirectory(), "Quorvel.dll") + "\n");

  EXPECT_EQ(OpenHandle(0), nullptr);
  EXPECT_THAT(capture.Texts(), ::testing::ElementsAre("[Kavro_Error] Load Quorvel.dll Fail.\n"));
  EXPECT_EQ(LoadedFactoryModule(), nullptr);
  RemoveFile(planted);
}

}  // namespace
}  // namespace kavro_test
