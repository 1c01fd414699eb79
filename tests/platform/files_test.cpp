// File positioning and writing as the log helper uses them.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "support/files.h"

namespace {

TEST(Files, SeekToEndGivesTheSizeAndWritesGoThere) {
  kavro_test::ScratchDirectory scratch("files");
  const std::string path = scratch.Write("log.txt", "0123456789");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_END), 10u);
  EXPECT_EQ(high, 0);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_END), 13u);
  CloseHandle(file);
  EXPECT_EQ(kavro_test::ReadTextFile(path), "0123456789abc");
}

// The log file is emptied in place at rotation, through the handle its writers share.
TEST(Files, EndOfFileCutsAtThePositionAndWritesContinueThere) {
  kavro_test::ScratchDirectory scratch("files-end");
  const std::string path = scratch.Write("log.txt", "0123456789");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4u);
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 4u);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_TRUE(SetEndOfFile(file));
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "ab", 2, &written, nullptr));
  CloseHandle(file);
  EXPECT_EQ(kavro_test::ReadTextFile(path), "ab");

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetEndOfFile(reinterpret_cast<HANDLE>(0x1234)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The sample factory makes a log file's missing folders, level by level, on these codes.
TEST(Files, CreateDirectoryTellsATakenNameFromAMissingFolderAbove) {
  kavro_test::ScratchDirectory scratch("files-directory");
  const std::string made = scratch.PathOf("made");
  ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
  const std::string file = scratch.Write("file.txt", "text");
  for (const std::string& taken : {made, file}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CreateDirectoryA(taken.c_str(), nullptr)) << taken;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << taken;
  }
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CreateDirectoryA(scratch.PathOf("missing\\below").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryA(made.c_str()));
}

// Handles on which the seek fails on both systems, with ERROR_INVALID_HANDLE: a closed
// handle, and (HANDLE)0x1234, which no object of a test process has (no descriptor that
// high on POSIX; far beyond the handles of a test process on Windows). Tests that need a
// failing log file handle use (HANDLE)0x1234.
TEST(Files, SeekOnAnInvalidHandleFailsWithAnErrorCode) {
  kavro_test::ScratchDirectory scratch("files-invalid");
  const std::string path = scratch.Write("closed.txt", "text");
  HANDLE closed = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(closed, INVALID_HANDLE_VALUE);
  CloseHandle(closed);
  for (HANDLE handle : {reinterpret_cast<HANDLE>(0x1234), closed}) {
    SetLastError(ERROR_SUCCESS);
    LONG high = 0;
    EXPECT_EQ(SetFilePointer(handle, 0, &high, FILE_END), INVALID_SET_FILE_POINTER) << handle;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << handle;
  }
}

}  // namespace
