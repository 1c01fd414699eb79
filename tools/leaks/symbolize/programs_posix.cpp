/*
 * Runs a program by fork and exec with its three standard streams redirected, maps module paths
 * from a report to local files, and creates temporary files. Failures are told by false or an
 * empty string.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "programs.h"

namespace hoardex_leaks {

bool RunProgram(const std::vector<std::string>& command, const std::string& inputFile,
                const std::string& outputFile) {
  if (command.empty()) return false;
  std::vector<char*> arguments;
  arguments.reserve(command.size() + 1);
  for (const std::string& argument : command)
    arguments.push_back(const_cast<char*>(argument.c_str()));
  // execvp needs a null pointer at the end of the list.
  arguments.push_back(nullptr);
  const int input = open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
  const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t child = -1;
  if (input >= 0 && output >= 0 && discard >= 0) {
    child = fork();
    if (child == 0) {
      // The copies made by dup2 do not carry close-on-exec, so the program keeps its streams while
      // the original descriptors close. _exit leaves the parent's buffered output unwritten in the
      // child.
      if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(discard, 2) < 0) _exit(127);
      execvp(arguments[0], arguments.data());
      _exit(127);
    }
  }
  for (const int descriptor : {input, output, discard}) {
    if (descriptor >= 0) close(descriptor);
  }
  if (child < 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string LocalPathOf(const std::string& modulePath) {
  std::string path = modulePath;
  // "Z:\lib\a.so" becomes "/lib/a.so"; a path on another drive, or one starting with '/', gives an
  // empty result.
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') {
    path.erase(0, 2);
  } else if (path.empty() || path[0] != '\\') {
    return std::string();
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string ArgumentPathOf(const std::string& path, const std::string&) { return path; }

std::string TemporaryFile(const char* purpose) {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                        "/hoardex-leaks-" + purpose + "-XXXXXX";
  // mkstemp creates the file and writes its name over the X's in place.
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) return std::string();
  close(descriptor);
  return pattern;
}

}  // namespace hoardex_leaks
