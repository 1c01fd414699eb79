// The POSIX side of the path mapping: host paths appear under drive Z:.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform.h"
#include "support/files.h"

namespace {

TEST(PosixPaths, ExecutablePathIsTheHostPathUnderDriveZ) {
  char host[PATH_MAX];
  // /proc/self/exe is a link, and realpath follows it to the executable's absolute path.
  ASSERT_NE(realpath("/proc/self/exe", host), nullptr);
  std::string expected = std::string("Z:") + host;
  std::replace(expected.begin(), expected.end(), '/', '\\');
  // PATH_MAX already counts the host path's NUL; the three extra bytes are two for "Z:" and the
  // one held back from the call.
  char path[PATH_MAX + 3] = {};
  GetModuleFileNameA(nullptr, path, sizeof path - 1);  // the last byte stays the terminator
  EXPECT_EQ(path, expected);
}

TEST(PosixPaths, AFileNamedInWindowsFormIsTheHostFile) {
  kavro_test::ScratchDirectory scratch("posix-paths");
  const std::string path = scratch.Write("file.txt", "through CreateFileA");
  ASSERT_EQ(path.compare(0, 3, "Z:\\"), 0) << path;
  // Dropping two characters keeps the leading separator: "Z:\tmp\file.txt" becomes
  // "\tmp\file.txt", then "/tmp/file.txt".
  std::string host = path.substr(2);
  std::replace(host.begin(), host.end(), '\\', '/');
  // Read with the standard library, so the check does not lean on the mapping under test.
  std::ifstream file(host, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "through CreateFileA");
}

}  // namespace
