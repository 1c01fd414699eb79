#include "support/files.h"

#include <gtest/gtest.h>

#include "platform.h"

namespace kavro_test {

std::string ExecutableDirectory() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path, length);
  return directory.substr(0, directory.rfind('\\'));
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + "\\" + name;
}

void WriteTextFile(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot write " << path;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, text.size()) << "short write to " << path;
}

std::string ReadTextFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string text;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
  CloseHandle(file);
  return text;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

ScratchDirectory::ScratchDirectory(const std::string& name)
    : path_(JoinPath(ExecutableDirectory(), name + "." + std::to_string(GetCurrentProcessId()))) {
  CreateDirectoryA(path_.c_str(), nullptr);
}

ScratchDirectory::~ScratchDirectory() {
  for (auto file = files_.rbegin(); file != files_.rend(); ++file) DeleteFileA(file->c_str());
  for (auto directory = directories_.rbegin(); directory != directories_.rend(); ++directory) {
    RemoveDirectoryA(directory->c_str());
  }
  RemoveDirectoryA(path_.c_str());
}

std::string ScratchDirectory::Write(const std::string& name, const std::string& text) {
  const std::string path = PathOf(name);
  WriteTextFile(path, text);
  files_.push_back(path);
  return path;
}

std::string ScratchDirectory::MakeDirectory(const std::string& name) {
  const std::string path = PathOf(name);
  CreateDirectoryA(path.c_str(), nullptr);
  directories_.push_back(path);
  return path;
}

}  // namespace kavro_test
