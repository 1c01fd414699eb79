/*
 * Starts another program with its three standard streams redirected and tells whether it
 * succeeded. RunProgram joins the arguments into one command line, opens the handles the child
 * inherits, then waits for the process or, when it gets no process handle, polls the output file.
 * ArgumentPathOf hands paths through on Windows and makes them relative under Wine.
 */
#include <windows.h>

#include <cctype>
#include <fstream>

#include "programs.h"

namespace hoardex_leaks {
namespace {

// One argument as the C runtime of the program started takes it apart again.
std::string Quoted(const std::string& argument) {
  // An empty argument is quoted as well, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote: one before a quote becomes 2 * 1 + 1 = 3,
    // one before a letter stays 1.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // A run at the end stands before the closing quote, so it is doubled; otherwise its last
  // backslash would escape that quote.
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

// Whether the file comes to hold `lines` lines within a minute.
bool AwaitOutput(const std::string& path, size_t lines) {
  // 6000 tries of 10 ms; the time spent reading comes on top. Each try opens the file anew and
  // counts from its start.
  for (int waited = 0; waited < 60000; waited += 10) {
    std::ifstream in(path, std::ios::binary);
    size_t count = 0;
    // Counts line ends, so a last line still being written does not count yet.
    for (char c; in.get(c);) count += c == '\n';
    if (count >= lines) return true;
    Sleep(10);
  }
  return false;
}

// The handle is inheritable, so the child can use it as a standard stream. Sharing lets
// AwaitOutput read the output file while the handle here is still open for writing, and
// CREATE_ALWAYS empties an older file, whose lines would otherwise be counted.
HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool RunProgram(const std::vector<std::string>& command, const std::string& inputFile,
                const std::string& outputFile, size_t outputLines) {
  if (command.empty()) return false;
  // The program in Windows form: the loader looks a path with '/' up as a name.
  std::string program = command[0];
  for (char& c : program) {
    if (c == '/') c = '\\';
  }
  std::string line = Quoted(program);
  for (size_t i = 1; i < command.size(); ++i) line += " " + Quoted(command[i]);
  const HANDLE input = OpenInherited(inputFile, false);
  const HANDLE output = OpenInherited(outputFile, true);
  const HANDLE discard = OpenInherited("NUL", true);
  bool exited = false;
  if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
      discard != INVALID_HANDLE_VALUE) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = discard;
    PROCESS_INFORMATION process = {};
    // Without a separate program name, the first token of the line names the program, which is why
    // that is quoted too. TRUE lets the child inherit the three handles.
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      if (process.hProcess != nullptr) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 1;
        exited = GetExitCodeProcess(process.hProcess, &status) && status == 0;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
      } else {
        exited = AwaitOutput(outputFile, outputLines);
      }
    }
  }
  // Reached on failure too, when some of the three may have opened and others not.
  for (const HANDLE handle : {input, output, discard}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  return exited;
}

std::string LocalPathOf(const std::string& modulePath) { return modulePath; }

// Wine's own export of its ntdll, which Windows lacks.
bool UnderWine() {
  static const bool wine =
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// From C:\work\build, the path C:\work\out\a.txt shares one folder, "work"; one ".." leaves
// "build", which gives "../out/a.txt".
std::string ArgumentPathOf(const std::string& given) {
  if (!UnderWine()) return given;
  // The whole path, with its drive: "\\a\\b" and "/a/b" are on the current drive.
  char full[MAX_PATH] = {};
  const DWORD fullLength = GetFullPathNameA(given.c_str(), MAX_PATH, full, nullptr);
  // A result that does not fit is reported as the size needed, hence the upper check.
  if (fullLength == 0 || fullLength >= MAX_PATH) return std::string();
  const std::string path = full;
  char current[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
  if (length == 0 || length >= MAX_PATH || path.size() < 2 || current[1] != ':' || path[1] != ':' ||
      std::toupper(static_cast<unsigned char>(path[0])) !=
          std::toupper(static_cast<unsigned char>(current[0]))) {
    return std::string();
  }
  // The common folders, then one ".." for each folder of the current one left.
  const auto split = [](const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    // Starts behind the drive and its colon. The step at text.size() acts as a last separator, so
    // the final part is stored too.
    for (size_t i = 2; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\\' || text[i] == '/') {
        if (!part.empty()) parts.push_back(part);
        part.clear();
      } else {
        part += text[i];
      }
    }
    return parts;
  };
  const std::vector<std::string> from = split(current);
  const std::vector<std::string> to = split(path);
  size_t common = 0;
  // The last part of the target is never taken as common, so the path of the current folder C:\a\b
  // itself gives "../b" and not an empty text, which would mean failure.
  while (common < from.size() && common + 1 < to.size() &&
         _stricmp(from[common].c_str(), to[common].c_str()) == 0) {
    ++common;
  }
  std::string relative;
  for (size_t i = common; i < from.size(); ++i) relative += "../";
  for (size_t i = common; i < to.size(); ++i) relative += to[i] + (i + 1 < to.size() ? "/" : "");
  return relative;
}

std::string TemporaryFile(const char* purpose) {
  char folder[MAX_PATH] = {};
  char file[MAX_PATH] = {};
  // With 0 as the number, the system picks an unused name and creates the file, which keeps the
  // name taken. Removing the file is left to the caller.
  if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, purpose, 0, file) == 0) {
    return std::string();
  }
  return file;
}

}  // namespace hoardex_leaks
