// GetPrivateProfileStringA as the configuration reader relies on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "support/files.h"

namespace {

struct ProfileCase {
  const char* what;
  const char* ini;  // the file's text; null: there is no file
  const char* section;
  const char* key;
  const char* defaultValue;
  DWORD size;
  const char* expected;
};

const ProfileCase kCases[] = {
    {"exact names", "[Sec]\nKey=value\n", "Sec", "Key", "dflt", 64, "value"},
    {"names match case-insensitively", "[sEC]\nkEY=value\n", "Sec", "Key", "dflt", 64, "value"},
    {"first of a duplicate key wins", "[Sec]\nKey=first\nKEY=second\n", "Sec", "Key", "dflt", 64,
     "first"},
    {"blanks around names and value dropped", "  [Sec]  \n \t Key \t=  \t value \t \n", "Sec",
     "Key", "dflt", 64, "value"},
    {"blanks inside the value kept", "[Sec]\nKey= a  b\tc \n", "Sec", "Key", "dflt", 64, "a  b\tc"},
    {"single quotes stripped", "[Sec]\nKey='quoted value'\n", "Sec", "Key", "dflt", 64,
     "quoted value"},
    {"double quotes stripped, blanks inside kept", "[Sec]\nKey=\" quoted \"\n", "Sec", "Key",
     "dflt", 64, " quoted "},
    {"mismatched quotes kept", "[Sec]\nKey='value\"\n", "Sec", "Key", "dflt", 64, "'value\""},
    {"a lone quote kept", "[Sec]\nKey='value\n", "Sec", "Key", "dflt", 64, "'value"},
    {"a value holding '='", "[Sec]\nKey=a=b=c\n", "Sec", "Key", "dflt", 64, "a=b=c"},
    {"CRLF line ends", "[Sec]\r\nKey=value\r\nNext=x\r\n", "Sec", "Key", "dflt", 64, "value"},
    {"no final line end", "[Sec]\nKey=value", "Sec", "Key", "dflt", 64, "value"},
    {"the value cut to size - 1", "[Sec]\nKey=abcdefgh\n", "Sec", "Key", "dflt", 5, "abcd"},
    {"size 1 gives empty", "[Sec]\nKey=abcdefgh\n", "Sec", "Key", "dflt", 1, ""},
    {"missing file gives the default", nullptr, "Sec", "Key", "dflt", 64, "dflt"},
    {"missing section gives the default", "[Other]\nKey=value\n", "Sec", "Key", "dflt", 64, "dflt"},
    {"missing key gives the default", "[Sec]\nOther=value\n", "Sec", "Key", "dflt", 64, "dflt"},
    {"the key in another section does not count", "[Other]\nKey=x\n[Sec]\nA=1\n[Last]\nKey=y\n",
     "Sec", "Key", "dflt", 64, "dflt"},
    {"the default cut to size - 1", nullptr, "Sec", "Key", "abcdefgh", 5, "abcd"},
    {"null default gives empty", "[Sec]\nOther=value\n", "Sec", "Key", nullptr, 64, ""},
    {"null default gives empty for a missing file", nullptr, "Sec", "Key", nullptr, 64, ""},
};

TEST(Profile, ReadsValuesAsWindowsDoes) {
  kavro_test::ScratchDirectory scratch("profile");
  int index = 0;
  for (const ProfileCase& c : kCases) {
    // A file of its own per case, so that no reader's cache can answer for another file.
    const std::string name = "case" + std::to_string(index++) + ".ini";
    const std::string file = c.ini != nullptr ? scratch.Write(name, c.ini) : scratch.PathOf(name);
    std::vector<char> buffer(c.size, '#');  // exactly `size`: a write beyond it is caught
    GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer.data(), c.size, file.c_str());
    ASSERT_NE(std::memchr(buffer.data(), '\0', c.size), nullptr) << c.what << ": not terminated";
    EXPECT_EQ(std::string(buffer.data()), c.expected) << c.what;
  }
}

TEST(Profile, AnEditIsSeenByTheNextRead) {
  kavro_test::ScratchDirectory scratch("profile-edit");
  const std::string file = scratch.Write("edited.ini", "[Sec]\nKey=before\n");
  char value[64];
  GetPrivateProfileStringA("Sec", "Key", "", value, sizeof value, file.c_str());
  EXPECT_STREQ(value, "before");
  kavro_test::WriteTextFile(file, "[Sec]\nKey=after the edit\n");
  GetPrivateProfileStringA("Sec", "Key", "", value, sizeof value, file.c_str());
  EXPECT_STREQ(value, "after the edit");
}

}  // namespace
