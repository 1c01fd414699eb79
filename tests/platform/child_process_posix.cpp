/*
 * Converts the module path to a native one, spawns the program with it as argv[0], and blocks
 * until that child ends.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "posix/native_path.h"

namespace kavro_test {

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::string path;
  if (!kavro_posix::ToNativePath(program.c_str(), path)) return -1;
  std::vector<std::string> words{path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // These pointers reach into `words`, which must stay unchanged until posix_spawn returns.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A child killed by a signal has no exit code, hence -1.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace kavro_test
