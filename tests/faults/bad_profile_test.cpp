// The profile reader on files that are binary, huge or made of 100,000-character
// lines: what it stores stays within the buffer, is terminated and counted exactly,
// and the entries around the bad lines are read as in any other file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "support/files.h"

namespace {

struct Read {
  const char* section;
  const char* key;
  DWORD size;
  std::string expected;
  const char* defaultValue = "dflt";
};

struct BadProfile {
  const char* what;
  std::string text;
  std::vector<Read> reads;
};

std::string AllBytes() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

std::string HugeFile() {
  std::string text = "[first]\nkey=at the start\n";
  for (int line = 0; line < 400000; ++line) text += "filler=some forty characters of text\n";
  return text + "[last]\nkey=at the end\n";
}

const std::string kLong(100000, 'L');

const char kNulText[] = "[a]\nk=x\0yz\nq=\"x\0y\"\nt=x \0y\nz=\0\xff\x01 z\nafter=yes\n";

const BadProfile kProfiles[] = {
    {"a NUL ends the value it is in",
     std::string(kNulText, sizeof kNulText - 1),
     {{"a", "k", 64, "x"},
      {"a", "q", 64, "\"x"},
      {"a", "t", 64, "x "},
      {"a", "z", 64, ""},
      {"a", "after", 64, "yes"}}},
    {"every byte value around the entries",
     AllBytes() + "\n[s]\nk=v\n" + AllBytes(),
     {{"s", "k", 64, "v"}, {"missing", "k", 64, "dflt"}}},
    {"huge", HugeFile(), {{"first", "key", 64, "at the start"}, {"last", "key", 64, "at the end"}}},
    {"a value of 100,000 characters",
     "[s]\nk=" + kLong + "\nm=after\n",
     {{"s", "k", 1024, kLong.substr(0, 1023)}, {"s", "k", 100001, kLong}, {"s", "m", 64, "after"}}},
    {"a key and a section name of 100,000 characters",
     "[" + kLong + "]\nk=in the long section\n[s]\n" + kLong + "=1\nm=after\n",
     {{"s", "m", 64, "after"}, {"s", "k", 64, "dflt"}}},
    {"no section at all", "k=v\nm=w\n", {{"s", "k", 64, "dflt"}}},
    // For a name without '=' Wine's reader gives the default and the POSIX one an empty
    // value: with an empty default the two agree.
    {"a name without '='", "[s]\nk\nm=after\n", {{"s", "k", 64, "", ""}, {"s", "m", 64, "after"}}},
};

TEST(BadProfileTest, StoresOnlyWhatFitsAndReadsTheEntriesAround) {
  kavro_test::ScratchDirectory scratch("bad-profile");
  int index = 0;
  for (const BadProfile& profile : kProfiles) {
    const std::string file = scratch.Write("bad" + std::to_string(index++) + ".ini", profile.text);
    for (const Read& read : profile.reads) {
      std::vector<char> buffer(read.size, '#');  // exactly `size`: a write past it is caught
      const DWORD length = GetPrivateProfileStringA(read.section, read.key, read.defaultValue,
                                                    buffer.data(), read.size, file.c_str());
      ASSERT_NE(std::memchr(buffer.data(), '\0', read.size), nullptr) << profile.what;
      EXPECT_EQ(std::string(buffer.data()), read.expected) << profile.what << ", " << read.key;
      EXPECT_EQ(length, read.expected.size()) << profile.what << ", " << read.key;
    }
  }
}

}  // namespace
