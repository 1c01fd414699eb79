// Resolutions that end in a folder, as the module meets them with a module planted
// where the loader would complete such a path: Windows loads <folder>\.dll for a name
// that ends in a backslash. None of them reaches the loader; each is the failed load
// that the factory access reports, and the planted module stays unloaded. This
// executable has a directory of its own, without a Kavro.ini, so that it may plant a
// module beside itself.
#include <gmock/gmock.h>

#include <string>

#include "ini_files.h"
#include "planted_module.h"
#include "probe_fixture.h"

namespace kavro_test {
namespace {

using ::testing::ElementsAre;

class PlantingTest : public ProbeTest {
 protected:
  // The registry path is set, the factory component is sought and not had, the failed
  // load is reported, and `planted` has not been loaded for it.
  void ExpectTheLoadToFail(const std::string& registryPath, const PlantedModule& planted) {
    SetDLLRegistry(registryPath.c_str());
    EXPECT_EQ(OpenHandle(0), nullptr);
    EXPECT_THAT(capture.Texts(), ElementsAre("[Kavro_Error] Load Quorvel.dll Fail.\n"));
    EXPECT_FALSE(planted.IsLoaded());
    capture.Clear();
  }

  ScratchDirectory scratch{"planting"};
};

TEST_F(PlantingTest, NoRegistryPathAndNoKavroIniBesideTheExecutable) {
  ASSERT_EQ(ReadTextFile(JoinPath(ExecutableDirectory(), "Kavro.ini")), "");
  const PlantedModule planted(JoinPath(ExecutableDirectory(), ".dll"));
  ExpectTheLoadToFail("", planted);
}

TEST_F(PlantingTest, AConfigurationFileWithoutADllKey) {
  const PlantedModule planted(scratch.PathOf(".dll"));
  ExpectTheLoadToFail(scratch.Write("a.ini", "[361]\nNotUseDefaultDllPath=1\n"), planted);
}

TEST_F(PlantingTest, ADllValueTooLongToFit) {
  const PlantedModule planted(scratch.PathOf(".dll"));
  const std::string name = "D:\\" + std::string(300, 'x') + "\\Quorvel.dll";
  ExpectTheLoadToFail(scratch.Write("a.ini", "[361]\nDLL=" + name + "\n"), planted);
}

// A DllPath of 259 characters, or one cut to them, leaves no room for the name: the
// join would be the folder alone, which the loader completes to <folder>.dll.
TEST_F(PlantingTest, ADllPathThatLeavesNoRoomForTheName) {
  const std::string folder = scratch.path() + "\\" + std::string(258 - scratch.path().size(), 'p');
  ASSERT_EQ(folder.size(), 259u);
  const PlantedModule planted(folder + ".dll");
  for (const std::string& dllPath : {folder, folder + std::string(40, 'p')}) {
    SCOPED_TRACE(dllPath.size());
    ExpectTheLoadToFail(
        scratch.Write("a.ini", "[361]\nDLL=Quorvel.dll\n[DefaultValue]\nDllPath=" + dllPath + "\n"),
        planted);
  }
}

// The configuration file cannot be placed beside the executable: it was read from the
// empty path, and the module path was the root of the current drive.
TEST_F(PlantingTest, ARelativeRegistryPathTooLongToPlaceBesideTheExecutable) {
  const PlantedModule planted(JoinPath(RootOfTheCurrentDrive(), ".dll"));
  ExpectTheLoadToFail(std::string(259 - ExecutableDirectory().size(), 'r'), planted);
}

}  // namespace
}  // namespace kavro_test
