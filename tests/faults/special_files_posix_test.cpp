// Configuration that names what is not a regular file, as Hoardex meets it: a FIFO
// (which no writer ever opens) as the registry path, as the redirection's target or as
// the factory module, and the zero device as the registry path. Each is refused at once
// and reported as a factory module that cannot be loaded; the allocator serves.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "located_factory_fixture.h"

namespace kavro_test {
namespace {

std::string NativeOf(const std::string& modulePath) {
  std::string path = modulePath.substr(2);  // without Z:
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

class SpecialFileTest : public LocatedFactoryTest {
 protected:
  // A FIFO in the scratch directory, by its module path.
  std::string MakeFifo(const std::string& name) {
    std::string path = scratch.PathOf(name);
    EXPECT_EQ(mkfifo(NativeOf(path).c_str(), 0600), 0) << path;
    fifos.push_back(path);
    return path;
  }
  void TearDown() override {
    LocatedFactoryTest::TearDown();
    for (const std::string& fifo : fifos) unlink(NativeOf(fifo).c_str());
  }

  ScratchDirectory scratch{"special-files"};
  std::vector<std::string> fifos;
};

TEST_F(SpecialFileTest, AFifoAsTheRegistryPathIsNoConfiguration) {
  CreateWithRegistryPath(MakeFifo("app.ini"), false);
}

TEST_F(SpecialFileTest, AFifoAsTheRedirectionsTargetIsNoConfiguration) {
  const std::string fifo = MakeFifo("next.ini");
  CreateWithRegistryPath(scratch.Write("app.ini", "[Redirect]\nPath=" + fifo + "\n"), false);
}

TEST_F(SpecialFileTest, AFifoAsTheFactoryModuleIsNotLoaded) {
  const std::string fifo = MakeFifo("Quorvel.dll");
  CreateWithRegistryPath(scratch.Write("app.ini", "[361]\nDLL=" + fifo + "\n"), false);
}

TEST_F(SpecialFileTest, TheZeroDeviceAsTheRegistryPathIsNoConfiguration) {
  CreateWithRegistryPath("\\dev\\zero", false);
}

}  // namespace
}  // namespace kavro_test
