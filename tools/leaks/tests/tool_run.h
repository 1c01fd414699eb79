// The tool run in the test's own process, on files in a scratch folder of the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavro_test {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

ToolRun RunTool(const std::vector<std::string>& arguments);

// A folder beside the test executable, removed with all it holds when the object goes.
// Paths it gives are native, as the tool takes them.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The native path of `name` in the folder.
  std::string PathOf(const std::string& name) const;
  // The same path in module form, as a module takes it.
  std::string ModulePathOf(const std::string& name) const;
  // Writes `content` to `name` as bytes; returns its native path.
  std::string Write(const std::string& name, const std::string& content) const;
  // The whole file `name`.
  std::string Read(const std::string& name) const;

 private:
  std::string modulePath_;
};

}  // namespace kavro_test
