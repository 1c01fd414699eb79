// Loops of absolute redirections of every length from 1 to 50: the chain ends at the
// file whose redirection names a file already read, the last file of the loop, and
// that file's factory module is used. Every other file names a module that is missing.
#include <string>

#include "located_factory_fixture.h"

namespace kavro_test {
namespace {

class RedirectionLoopTest : public LocatedFactoryTest, public ::testing::WithParamInterface<int> {};

TEST_P(RedirectionLoopTest, EndsAtTheLastFileOfTheLoop) {
  const int length = GetParam();
  ScratchDirectory scratch("redirection-loop");
  auto fileName = [](int index) { return "loop" + std::to_string(index) + ".ini"; };
  for (int i = 1; i <= length; ++i) {
    const std::string next = scratch.PathOf(fileName(i == length ? 1 : i + 1));
    const std::string factorySection =
        i == length ? DoubleSection() : "[361]\nDLL=" + scratch.PathOf("missing.dll") + "\n";
    std::string text = "[Redirect]\nPath=";
    text += next;
    text += '\n';
    text += factorySection;
    scratch.Write(fileName(i), text);
  }
  CreateWithRegistryPath(scratch.PathOf(fileName(1)), true);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RedirectionLoopTest, ::testing::Range(1, 51));

}  // namespace
}  // namespace kavro_test
