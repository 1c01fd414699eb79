// MoveFileA as the log rotation relies on it, the same on both systems: it renames, and
// refuses rather than replaces an existing name.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "support/files.h"

namespace kavro_test {
namespace {

TEST(MovingFiles, RenamesAndNeverReplaces) {
  ScratchDirectory scratch("move-file");
  const std::string from = scratch.Write("from.txt", "from");
  const std::string taken = scratch.Write("taken.txt", "taken");
  const std::string to = scratch.PathOf("to.txt");

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(MoveFileA(from.c_str(), taken.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadTextFile(from), "from");
  EXPECT_EQ(ReadTextFile(taken), "taken");

  ASSERT_TRUE(MoveFileA(from.c_str(), to.c_str()));
  EXPECT_EQ(ReadTextFile(to), "from");
  EXPECT_FALSE(MoveFileA(from.c_str(), scratch.PathOf("again.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(MoveFileA(to.c_str(), from.c_str()));  // back, for the scratch directory's cleanup
}

}  // namespace
}  // namespace kavro_test
