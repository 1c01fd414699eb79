// File positioning and writing as the log helper uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/files.h"
#include "unique_handle.h"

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

// A second handle of a file is refused when its access is not shared by the first, or when
// it does not share the access the first has; the log file of the sample factory is the
// case of a reader and writer sharing reading only.
TEST(Files, ShareModesOfOpenHandlesDecideWhetherAnotherOpens) {
  constexpr DWORD kRead = GENERIC_READ;
  constexpr DWORD kWrite = GENERIC_WRITE;
  constexpr DWORD kBoth = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
  struct Open {
    DWORD access;
    DWORD share;
  };
  struct Case {
    std::vector<Open> open;  // held while the last is tried
    bool opens;
  };
  const std::vector<Case> cases{
      {{{kRead, FILE_SHARE_READ}, {kRead, FILE_SHARE_READ}}, true},
      {{{kRead, FILE_SHARE_READ}, {kWrite, kShareAll}}, false},
      {{{kBoth, FILE_SHARE_READ}, {kRead, kShareAll}}, true},
      {{{kBoth, FILE_SHARE_READ}, {kRead, FILE_SHARE_READ}}, false},
      {{{kBoth, FILE_SHARE_READ}, {kBoth, FILE_SHARE_READ}}, false},
      {{{kWrite, 0}, {kRead, kShareAll}}, false},
      {{{kRead, 0}, {kRead, kShareAll}}, false},
      {{{kWrite, kShareAll}, {kRead, kShareAll}}, true},
      {{{kWrite, kShareAll}, {kWrite, FILE_SHARE_READ}}, false},
      {{{kWrite, FILE_SHARE_WRITE}, {kWrite, FILE_SHARE_WRITE}, {kWrite, FILE_SHARE_WRITE}}, true},
      {{{kWrite, kShareAll}, {kBoth, kShareAll}, {kRead, kShareAll}, {kWrite, kShareAll}}, true},
      {{{kWrite, kShareAll}, {kBoth, kShareAll}, {kRead, FILE_SHARE_READ}}, false},
  };
  kavro_test::ScratchDirectory scratch("files-share");
  const std::string path = scratch.Write("shared.txt", "kept");
  for (size_t number = 0; number < cases.size(); ++number) {
    SCOPED_TRACE("case " + std::to_string(number));
    const Case& test = cases[number];
    std::vector<Kavro::FileHandle> held;
    for (size_t i = 0; i + 1 < test.open.size(); ++i) {
      held.emplace_back(CreateFileA(path.c_str(), test.open[i].access, test.open[i].share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(held.back().IsValid()) << "handle " << i;
    }
    const Open last = test.open.back();
    SetLastError(ERROR_SUCCESS);
    const Kavro::FileHandle tried(CreateFileA(path.c_str(), last.access, last.share, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(tried.IsValid(), test.opens);
    if (!test.opens) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      held.clear();
      const Kavro::FileHandle afterClose(CreateFileA(path.c_str(), last.access, last.share, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                     nullptr));
      EXPECT_TRUE(afterClose.IsValid()) << "still refused once the others are closed";
    }
  }
}

// A refused CREATE_ALWAYS leaves the file that another handle holds as it was.
TEST(Files, ARefusedCreateAlwaysKeepsTheFile) {
  kavro_test::ScratchDirectory scratch("files-share-create");
  const std::string path = scratch.Write("held.txt", "kept");
  const Kavro::FileHandle holder(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder.IsValid());
  const Kavro::FileHandle refused(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_FALSE(refused.IsValid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(kavro_test::ReadTextFile(path), "kept");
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
