/*
 * Gives tests their file operations and a scratch directory that cleans up after itself.
 * ScratchDirectory notes each path it creates, and its destructor works back through those notes.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include "host_files.h"
#include "platform.h"

namespace kavro_test {

std::string ExecutableDirectory() { return kavro_host::ExecutableDirectory(); }

std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + "\\" + name;
}

void WriteTextFile(const std::string& path, const std::string& text) {
  // A failed ASSERT returns from this function only, so the caller carries on with the test marked
  // as failed.
  ASSERT_TRUE(kavro_host::WriteTextFile(path, text)) << "cannot write " << path;
}

std::string ReadTextFile(const std::string& path) { return kavro_host::ReadTextFile(path); }

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

// The process id keeps parallel runs apart: "logs" in process 1234 becomes "logs.1234".
ScratchDirectory::ScratchDirectory(const std::string& name)
    : path_(JoinPath(ExecutableDirectory(), name + "." + std::to_string(GetCurrentProcessId()))) {
  CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchDirectory::~ScratchDirectory() {
  // RemoveDirectoryA removes only empty directories, so files go first, then subdirectories from
  // the newest back, which takes a nested one before its parent.
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) DeleteFileA(file->c_str());
  for (auto directory = directories_.rbegin(); directory != directories_.rend(); ++directory) {
    RemoveDirectoryA(directory->c_str());
  }
  RemoveDirectoryA(path_.c_str());
}

std::string ScratchDirectory::Write(const std::string& name, const std::string& text) {
  std::string path = PathOf(name);
  WriteTextFile(path, text);
  // Noted even when the write failed.
  files_.push_back(path);
  return path;
}

std::string ScratchDirectory::MakeDirectory(const std::string& name) {
  std::string path = PathOf(name);
  CreateDirectoryA(path.c_str(), nullptr);
  directories_.push_back(path);
  return path;
}

}  // namespace kavro_test
