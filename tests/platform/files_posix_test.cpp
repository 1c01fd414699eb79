// What the POSIX file services refuse: a drive other than Z:, which has no meaning
// there, and anything that is not a regular file. Each refusal comes at once, without
// opening the file for a FIFO or a device, and the current directory is never used in
// place of a drive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform.h"
#include "support/files.h"

namespace {

// Runs `call` on a thread of its own and waits up to ten seconds for it: a call that
// blocks fails the test rather than hanging it (the thread ends with the process).
template <typename Call>
bool FinishesPromptly(Call call) {
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  std::thread([call, finished] {
    call();
    finished->set_value();
  }).detach();
  return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

std::string NativeOf(const std::string& modulePath) {
  std::string path = modulePath.substr(2);  // without Z:
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

std::string ReadProfile(const std::string& file) {
  char value[64] = {};
  GetPrivateProfileStringA("s", "k", "dflt", value, sizeof value, file.c_str());
  return value;
}

// The current directory of the test, for the length of a test.
class InDirectory {
 public:
  explicit InDirectory(const std::string& nativePath) {
    EXPECT_NE(getcwd(previous_, sizeof previous_), nullptr);
    EXPECT_EQ(chdir(nativePath.c_str()), 0) << nativePath;
  }
  ~InDirectory() { EXPECT_EQ(chdir(previous_), 0); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  char previous_[PATH_MAX] = {};
};

TEST(PosixFiles, DrivesOtherThanZAreNotFoundAndNeverTheCurrentDirectory) {
  kavro_test::ScratchDirectory scratch("other-drive");
  const std::string native = NativeOf(scratch.path());
  // What D:\ would name if it were taken from the current directory.
  scratch.MakeDirectory("D:");
  const std::string planted = scratch.Write("D:\\planted.ini", "[s]\nk=planted\n");
  ASSERT_EQ(symlink(NativeOf(kavro_test::ExecutableDirectory()).c_str(), (native + "/E:").c_str()),
            0);
  InDirectory inScratch(native);

  for (const char* path : {"D:\\planted.ini", "d:\\planted.ini", "D:planted.ini"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadProfile(path), "dflt");
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(path));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
  EXPECT_EQ(kavro_test::ReadTextFile(planted), "[s]\nk=planted\n") << "the file was deleted";
  EXPECT_EQ(CreateFileA("D:\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_NE(access("D:/made.txt", F_OK), 0) << "created in the current directory";
  EXPECT_FALSE(CreateDirectoryA("D:\\made", nullptr));
  EXPECT_NE(access("D:/made", F_OK), 0) << "created in the current directory";
  EXPECT_EQ(LoadLibraryA("E:\\PlatformProbe.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("PlatformProbe.dll"), nullptr);
  unlink((native + "/E:").c_str());
}

// Z: without a separator after it is the root as well, never the current directory.
TEST(PosixFiles, DriveZWithoutASeparatorIsTheRoot) {
  kavro_test::ScratchDirectory scratch("drive-z");
  const std::string file = scratch.Write("a.ini", "[s]\nk=from the root\n");
  InDirectory inRoot("/tmp");
  EXPECT_EQ(ReadProfile("Z:" + file.substr(3)), "from the root");
}

TEST(PosixFiles, WhatIsNotARegularFileIsRefusedAtOnce) {
  kavro_test::ScratchDirectory scratch("special-files");
  const std::string fifo = scratch.PathOf("fifo");
  ASSERT_EQ(mkfifo(NativeOf(fifo).c_str(), 0600), 0);
  const std::string directory = scratch.MakeDirectory("directory");
  for (const std::string& path : {fifo, directory, std::string("\\dev\\zero"),
                                  std::string("Z:\\dev\\null"), std::string("\\dev\\tty")}) {
    SCOPED_TRACE(path);
    auto profile = std::make_shared<std::string>();
    EXPECT_TRUE(FinishesPromptly([path, profile] { *profile = ReadProfile(path); }));
    EXPECT_EQ(*profile, "dflt");
    for (DWORD disposition : {DWORD{OPEN_EXISTING}, DWORD{OPEN_ALWAYS}, DWORD{CREATE_ALWAYS}}) {
      for (DWORD access : {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
        auto error = std::make_shared<DWORD>(ERROR_SUCCESS);
        auto handle = std::make_shared<HANDLE>(nullptr);
        EXPECT_TRUE(FinishesPromptly([path, disposition, access, error, handle] {
          *handle = CreateFileA(path.c_str(), access, 0, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
          *error = GetLastError();
        })) << "disposition "
            << disposition << ", access " << access;
        EXPECT_EQ(*handle, INVALID_HANDLE_VALUE) << "disposition " << disposition;
        EXPECT_EQ(*error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "disposition " << disposition;
      }
    }
    auto module = std::make_shared<HMODULE>(nullptr);
    EXPECT_TRUE(FinishesPromptly([path, module] { *module = LoadLibraryA(path.c_str()); }));
    EXPECT_EQ(*module, nullptr);
  }
  struct stat status {};
  ASSERT_EQ(stat(NativeOf(fifo).c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO was replaced";
  unlink(NativeOf(fifo).c_str());
}

}  // namespace
