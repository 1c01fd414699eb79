// Registry paths at and past the limit of 259 characters: a path that fits names the
// configuration file; a longer one is dropped whole, never cut, so that the file its
// first 259 characters would name is not read.
#include <ostream>
#include <string>

#include "located_factory_fixture.h"

namespace kavro_test {
namespace {

struct RegistryPathCase {
  const char* name;
  size_t extra;   // characters past the 259 of a path to an existing file
  bool relative;  // the 259 characters are a name relative to the executable
  bool located;
};

const RegistryPathCase kCases[] = {
    {"Absolute259", 0, false, true},
    {"Absolute260", 1, false, false},
    {"Absolute10000", 10000 - 259, false, false},
    {"Relative259", 0, true, false},
};

void PrintTo(const RegistryPathCase& tested, std::ostream* out) { *out << tested.name; }

class RegistryPathTest : public LocatedFactoryTest,
                         public ::testing::WithParamInterface<RegistryPathCase> {};

TEST_P(RegistryPathTest, FitsWholeOrIsDropped) {
  ScratchDirectory scratch("registry-path");
  const std::string prefix = scratch.path() + "\\";
  ASSERT_LT(prefix.size() + 4, 259u);
  const std::string file =
      scratch.Write(std::string(259 - prefix.size() - 4, 'r') + ".ini", DoubleSection());
  ASSERT_EQ(file.size(), 259u);
  const std::string path = GetParam().relative ? std::string(255, 'r') + ".ini"
                                               : file + std::string(GetParam().extra, 'x');
  CreateWithRegistryPath(path, GetParam().located);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RegistryPathTest, ::testing::ValuesIn(kCases),
                         CaseName<RegistryPathCase>);

}  // namespace
}  // namespace kavro_test
