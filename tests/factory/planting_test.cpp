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
  // The registry path is set, the factory component is sought, and `planted` must not
  // have been loaded for it.
  void ExpectTheLoadToFail(const std::string& registryPath, const PlantedModule& planted) {
    SetDLLRegistry(registryPath.c_str());
    EXPECT_EQ(OpenHandle(0), nullptr);
    EXPECT_THAT(capture.Texts(), ElementsAre("[Kavro_Error] Load Quorvel.dll Fail.\n"));
    EXPECT_FALSE(planted.IsLoaded());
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

// The configuration file cannot be placed beside the executable: it was read from the
// empty path, and the module path was the root of the current drive.
TEST_F(PlantingTest, ARelativeRegistryPathTooLongToPlaceBesideTheExecutable) {
  const PlantedModule planted(JoinPath(RootOfTheCurrentDrive(), ".dll"));
  ExpectTheLoadToFail(std::string(259 - ExecutableDirectory().size(), 'r'), planted);
}

}  // namespace
}  // namespace kavro_test
