// A loop of two absolute redirections, a.ini to b.ini and back, where one of the two
// names a.ini in another spelling of the same file. The file system decides what is one
// file, so every spelling ends the loop where the exact name ends it: at the file whose
// redirection comes back, whose module is the double. a.ini names a module that is
// missing, so reading a.ini a second time shows as a failed load.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "located_factory_fixture.h"
#include "platform.h"

namespace kavro_test {
namespace {

std::string Replaced(std::string text, char from, char to) {
  for (char& c : text) c = c == from ? to : c;
  return text;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct Spelling {
  const char* name;
  // Another name for the file `file` in folder `folder` (whose last part is `last`).
  std::string (*spell)(const std::string& folder, const std::string& last, const std::string& file);
};

std::vector<Spelling> Spellings() {
  std::vector<Spelling> spellings = {
      {"Exact", [](const std::string& folder, const std::string&,
                   const std::string& file) { return folder + "\\" + file; }},
      {"Slashes",
       [](const std::string& folder, const std::string&, const std::string& file) {
         return Replaced(folder + "\\" + file, '\\', '/');
       }},
      {"DoubledBackslash", [](const std::string& folder, const std::string&,
                              const std::string& file) { return folder + "\\\\" + file; }},
      {"RootWithoutDrive", [](const std::string& folder, const std::string&,
                              const std::string& file) { return folder.substr(2) + "\\" + file; }},
      {"DotPart", [](const std::string& folder, const std::string&,
                     const std::string& file) { return folder + "\\.\\" + file; }},
      {"DotDotPart",
       [](const std::string& folder, const std::string& last, const std::string& file) {
         return folder + "\\..\\" + last + "\\" + file;
       }},
      {"LowerCaseDrive",
       [](const std::string& folder, const std::string&, const std::string& file) {
         return "z" + folder.substr(1) + "\\" + file;
       }},
  };
  if (KavroFileNamesIgnoreCase() != FALSE) {
    spellings.push_back(
        {"OtherCase", [](const std::string& folder, const std::string&, const std::string& file) {
           return UpperCase(folder + "\\" + file);
         }});
  }
  return spellings;
}

struct SpellingCase {
  Spelling spelling;
  bool inRegistryPath;  // the spelling starts the chain; else b.ini's redirection holds it
  std::string name;
};

std::vector<SpellingCase> SpellingCases() {
  std::vector<SpellingCase> cases;
  for (const Spelling& spelling : Spellings()) {
    cases.push_back({spelling, false, std::string("InRedirection") + spelling.name});
    cases.push_back({spelling, true, std::string("InRegistryPath") + spelling.name});
  }
  return cases;
}

void PrintTo(const SpellingCase& tested, std::ostream* out) { *out << tested.name; }

class RedirectionSpellingTest : public LocatedFactoryTest,
                                public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(RedirectionSpellingTest, TheLoopEndsAtTheSameFileWhateverItsName) {
  const SpellingCase& tested = GetParam();
  ScratchDirectory scratch("redirection-spelling");
  const std::string folder = scratch.path();
  ASSERT_EQ(folder.compare(0, 3, "Z:\\"), 0) << folder;
  const std::string last = folder.substr(folder.rfind('\\') + 1);
  const std::string exactA = scratch.PathOf("a.ini");
  const std::string spelledA = tested.spelling.spell(folder, last, "a.ini");
  const std::string b = scratch.PathOf("b.ini");
  scratch.Write("a.ini",
                "[Redirect]\nPath=" + b + "\n[361]\nDLL=" + scratch.PathOf("missing.dll") + "\n");
  scratch.Write("b.ini", "[Redirect]\nPath=" + (tested.inRegistryPath ? exactA : spelledA) + "\n" +
                             DoubleSection());
  CreateWithRegistryPath(tested.inRegistryPath ? spelledA : exactA, true);
}

INSTANTIATE_TEST_SUITE_P(Spellings, RedirectionSpellingTest, ::testing::ValuesIn(SpellingCases()),
                         CaseName<SpellingCase>);

}  // namespace
}  // namespace kavro_test
