// Separator searches in a double-byte code page: these tests run with the process in
// GBK (code page 936), where 0x81 is a lead byte and "\x81\x5C" one character whose
// trail byte is the backslash's.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "factory/path_routines.h"
#include "platform.h"

namespace {

using namespace Kavro;

class MultibyteTest : public ::testing::Test {
 protected:
  // A POSIX process takes its code page from the environment only when it asks to;
  // on Windows the code page is the system's, and this changes nothing it relies on.
  static void SetUpTestSuite() { std::setlocale(LC_ALL, ""); }

  void SetUp() override {
    ASSERT_TRUE(IsDBCSLeadByte(0x81)) << "the test runs without a double-byte code page";
    ASSERT_FALSE(IsDBCSLeadByte('D'));
  }
};

int32_t LastSeparatorAt(const char* path) {
  const char* found = FindLastSeparator(path);
  return found != nullptr ? static_cast<int32_t>(found - path) : -1;
}

TEST_F(MultibyteTest, TrailBytesAreNeverSeparators) {
  struct Case {
    const char* path;
    int32_t separator;
  };
  const Case cases[] = {
      {"D:\\cfg\\\x81\\x.ini", 6},  // the backslash after cfg, not the trail byte
      {"cfg/\x81\\.ini", 3},        // no backslash at all: the slash
      {"\x81\\", -1},
      {"D:\\a\\\x81", 4},  // a lead byte at the end stands alone
      {"D:\\cfg/sub/a.ini", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LastSeparatorAt(c.path), c.separator);
  }
}

// "\x81\x41" and "\x81\x61" are two characters, not one in two cases. Where file names
// ignore case, the single-byte letters around them fold.
TEST_F(MultibyteTest, SamePathFoldsTheCaseOfSingleByteLettersOnly) {
  EXPECT_EQ(IsSamePath("D:\\\x81\x41.INI", "d:\\\x81\x41.ini"),
            KavroFileNamesIgnoreCase() != FALSE);
  EXPECT_FALSE(IsSamePath("D:\\\x81\x41.ini", "D:\\\x81\x61.ini"));
  EXPECT_FALSE(IsSamePath("D:\\\x81\x41", "D:\\\x81"));
}

// A trail byte that is the backslash's ends a file name, not a folder.
TEST_F(MultibyteTest, ATrailByteAtTheEndIsNoSeparator) {
  EXPECT_TRUE(IsAbsoluteFilePath("D:\\cfg\\\x81\\"));
  EXPECT_FALSE(IsAbsoluteFilePath("D:\\cfg\\\x81\\\\"));
}

TEST_F(MultibyteTest, PathBesideFileCutsAtTheLastRealSeparator) {
  char out[260];
  EXPECT_EQ(PathBesideFile("D:\\cfg\\\x81\\.ini", "Quorvel.dll", out, sizeof out), 1);
  EXPECT_STREQ(out, "D:\\cfg\\Quorvel.dll");
  EXPECT_EQ(PathBesideFile("\x81\\.ini", "Quorvel.dll", out, sizeof out), 1);
  EXPECT_STREQ(out, "\x81\\.ini\\Quorvel.dll");
}

}  // namespace
