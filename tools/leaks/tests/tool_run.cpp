/*
 * Runs the tool with its output caught in strings, and keeps a per-process folder whose path is
 * held in module form and made native for the file system.
 */
#include "tool_run.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "leaks_tool.h"
#include "native_path.h"
#include "platform.h"
#include "support/files.h"

namespace kavro_test {

ToolRun RunTool(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  ToolRun run;
  run.status = hoardex_leaks::RunLeaksTool(arguments, {stdin, out, err, false});
  run.out = out.str();
  run.err = err.str();
  return run;
}

// The process id keeps apart test processes that run at once; within one process the name is the
// same for each object.
ScratchFolder::ScratchFolder()
    : modulePath_(kavro_test::JoinPath(kavro_test::ExecutableDirectory(),
                                       "leaks." + std::to_string(GetCurrentProcessId()))) {
  std::filesystem::create_directories(NativePath(modulePath_));
}

ScratchFolder::~ScratchFolder() {
  // With an error code, a failed removal is reported rather than thrown, since an exception
  // leaving a destructor would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(NativePath(modulePath_), ignored);
}

std::string ScratchFolder::PathOf(const std::string& name) const {
  return NativePath(ModulePathOf(name));
}

std::string ScratchFolder::ModulePathOf(const std::string& name) const {
  return kavro_test::JoinPath(modulePath_, name);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& content) const {
  std::string path = PathOf(name);
  // Binary mode keeps Windows from turning "\n" into "\r\n".
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  EXPECT_TRUE(file.good()) << "cannot write " << path;
  return path;
}

std::string ScratchFolder::Read(const std::string& name) const {
  std::ifstream file(PathOf(name), std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace kavro_test
