// Configuration files that are binary, huge, with 100,000-character lines, with CRLF
// and no final line end, or without the sections the module reads, as the module meets
// them: each either names the factory module, which is then located and used, or is
// reported once, and the allocator serves either way.
#include <ostream>
#include <string>

#include "located_factory_fixture.h"

namespace kavro_test {
namespace {

// Every byte value once, line ends, brackets and '=' among them.
std::string AllBytes() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

struct BadConfiguration {
  const char* name;
  std::string (*text)(const std::string& doubleSection);
  bool located;
};

const BadConfiguration kConfigurations[] = {
    {"CrlfWithoutFinalLineEnd",
     [](const std::string& section) {
       std::string text = "[Redirect]\r\nPath=\r\n" + section;
       for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
         if (text[at - 1] != '\r') text.insert(at, "\r");
       }
       return text.substr(0, text.size() - 2);
     },
     true},
    {"BinaryBytesAroundTheEntries",
     [](const std::string& section) { return AllBytes() + "\n" + section + AllBytes(); }, true},
    {"NulInsideTheRedirection",
     [](const std::string& section) {
       static const char kRedirect[] = "[Redirect]\nPath=\0Z:\\elsewhere.ini\n";
       return std::string(kRedirect, sizeof kRedirect - 1) + section;
     },
     true},
    {"HugeWithTheEntriesLast",
     [](const std::string& section) {
       std::string text;
       for (int line = 0; line < 400000; ++line) text += "filler=some forty characters of text\n";
       return text + section;
     },
     true},
    {"HundredThousandCharacterLinesBeforeTheEntries",
     [](const std::string& section) {
       return "; " + std::string(100000, 'c') + "\n[" + std::string(100000, 's') +
              "]\nDLL=elsewhere.dll\n" + std::string(100000, 'k') + "=1\n" + section;
     },
     true},
    {"HundredThousandCharacterDllValue",
     [](const std::string&) { return "[361]\nDLL=" + std::string(100000, 'x') + "\n"; }, false},
    {"HundredThousandCharacterRedirection",
     [](const std::string& section) {
       return "[Redirect]\nPath=" + std::string(100000, 'p') + "\n" + section;
     },
     false},
    {"NoSection361",
     [](const std::string& section) { return "[360]" + section.substr(5) + "[Redirect]\n"; },
     false},
    {"EntriesBeforeAnySection",
     [](const std::string& section) { return section.substr(6) + "[Other]\n"; }, false},
    {"BinaryOnly",
     [](const std::string&) {
       std::string text;
       for (int i = 0; i < 64; ++i) text += AllBytes();
       return text;
     },
     false},
};

void PrintTo(const BadConfiguration& tested, std::ostream* out) { *out << tested.name; }

class BadConfigurationTest : public LocatedFactoryTest,
                             public ::testing::WithParamInterface<BadConfiguration> {};

TEST_P(BadConfigurationTest, IsLocatedOrReportedOnceAndTheAllocatorServes) {
  ScratchDirectory scratch("bad-configuration");
  const std::string file = scratch.Write("app.ini", GetParam().text(DoubleSection()));
  CreateWithRegistryPath(file, GetParam().located);
}

INSTANTIATE_TEST_SUITE_P(Files, BadConfigurationTest, ::testing::ValuesIn(kConfigurations),
                         CaseName<BadConfiguration>);

}  // namespace
}  // namespace kavro_test
