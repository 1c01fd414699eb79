// Files for tests, through the platform's file services, with paths in module form
// (Windows form: Z:\... on POSIX as under Wine).
#pragma once

#include <string>
#include <vector>

namespace kavro_test {

// The directory of the test executable, without a trailing separator, in module form.
std::string ExecutableDirectory();

// directory + "\" + name.
std::string JoinPath(const std::string& directory, const std::string& name);

void WriteTextFile(const std::string& path, const std::string& text);
// The whole file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);
void RemoveFile(const std::string& path);

// A directory beside the test executable that is removed, with the files written
// through it, when the object goes. Its name is unique to the test process.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& name);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  // Writes name (which may hold subdirectories made with MakeDirectory) and returns
  // its full path.
  std::string Write(const std::string& name, const std::string& text);
  std::string MakeDirectory(const std::string& name);
  std::string PathOf(const std::string& name) const { return JoinPath(path_, name); }

 private:
  std::string path_;
  std::vector<std::string> files_;
  std::vector<std::string> directories_;
};

}  // namespace kavro_test
