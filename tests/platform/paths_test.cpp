// Paths in Windows form: what GetModuleFileNameA yields and what the file services open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform.h"
#include "support/files.h"

namespace {

std::string ExecutablePath() {
  char path[1024] = {};
  GetModuleFileNameA(nullptr, path, sizeof path - 1);  // the last byte stays the terminator
  return path;
}

TEST(Paths, ExecutablePathIsAbsoluteInWindowsForm) {
  const std::string path = ExecutablePath();
  ASSERT_GT(path.size(), 3u);
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
              path[2] == '\\')
      << path;
  EXPECT_EQ(path.find('/'), std::string::npos) << path;
  const std::string name = std::string("\\") + KAVRO_TEST_EXECUTABLE_NAME;
  EXPECT_EQ(path.substr(path.size() - std::min(path.size(), name.size())), name) << path;

  char again[1024] = {};
  GetModuleFileNameA(GetModuleHandleA(nullptr), again, sizeof again - 1);
  EXPECT_EQ(again, path) << "the executable's handle names the same file";
}

// A path that does not fit is cut to the buffer and the result is the buffer's size.
// Whether the cut text is terminated differs (Wine, like Windows XP, fills the whole
// buffer), so callers terminate it themselves.
TEST(Paths, ModuleFileNameIsCutToTheBuffer) {
  const std::string path = ExecutablePath();
  constexpr DWORD kSize = 4;
  char cut[kSize + 4];
  std::memset(cut, '#', sizeof cut);
  EXPECT_EQ(GetModuleFileNameA(nullptr, cut, kSize), kSize);
  EXPECT_EQ(std::string(cut, kSize - 1), path.substr(0, kSize - 1));
  EXPECT_EQ(std::string(cut + kSize, sizeof cut - kSize), "####") << "written past the buffer";
}

// The forms in which the module may name one file: as GetModuleFileNameA gives it, with a
// lower-case drive, without the drive, and with a slash before the file name.
TEST(Paths, AFileOpensUnderEveryFormOfItsPath) {
  kavro_test::ScratchDirectory scratch("paths");
  const std::string path = scratch.Write("file.txt", "");
  ASSERT_EQ(path.compare(1, 2, ":\\"), 0) << path;
  const std::string lowerDrive =
      std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])))) +
      path.substr(1);
  const std::string forms[] = {path, lowerDrive, path.substr(2), scratch.path() + "/file.txt"};
  for (const std::string& writer : forms) {
    const std::string text = "written through " + writer;
    kavro_test::WriteTextFile(writer, text);
    for (const std::string& reader : forms) {
      EXPECT_EQ(kavro_test::ReadTextFile(reader), text) << "read through " << reader;
    }
  }
}

}  // namespace
