#include <windows.h>

#include <fstream>

#include "programs.h"

namespace hoardex_leaks {
namespace {

// One argument as the C runtime of the program started takes it apart again.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Wine's own exports, which Windows lacks: its version (whose presence says that this
// runs under Wine), the path of the machine it runs on for a Windows path, and the
// start of a program of that machine, waited for.
using UnixFileNameFn = char*(CDECL*)(const WCHAR* path);
using UnixSpawnFn = LONG(WINAPI*)(char* const* arguments, int wait);

FARPROC WineExport(const char* module, const char* name) {
  const HMODULE handle = GetModuleHandleA(module);
  return handle == nullptr ? nullptr : GetProcAddress(handle, name);
}

bool UnderWine() {
  static const bool wine = WineExport("ntdll.dll", "wine_get_version") != nullptr;
  return wine;
}

// The absolute path of the machine Wine runs on for a Windows path; empty when Wine
// names none.
std::string UnixPathOf(const std::string& path) {
  const auto unixFileName = reinterpret_cast<UnixFileNameFn>(
      reinterpret_cast<void*>(WineExport("kernel32.dll", "wine_get_unix_file_name")));
  const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (unixFileName == nullptr || length <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
  char* unixPath = unixFileName(wide.c_str());
  if (unixPath == nullptr) return std::string();
  std::string result = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

// The program's file as CreateProcess finds it (with ".exe" added to a name without an
// extension first), in Windows form; empty when there is none.
std::string ProgramFileOf(const std::string& program) {
  std::string name = program;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  char found[MAX_PATH] = {};
  for (const char* extension : {".exe", static_cast<const char*>(nullptr)}) {
    const DWORD length = SearchPathA(nullptr, name.c_str(), extension, MAX_PATH, found, nullptr);
    if (length != 0 && length < MAX_PATH) return found;
  }
  return std::string();
}

// Whether the program is one of the machine Wine runs on: under Wine, a file that does
// not begin as a PE does.
bool IsForeignProgram(const std::string& file) {
  if (!UnderWine() || file.empty()) return false;
  std::ifstream in(file, std::ios::binary);
  char magic[2] = {};
  return !(in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z');
}

// Wine starts a program of its machine without a process to wait for, and gives it no
// standard error of ours: so that machine's shell starts it, with its three streams,
// and Wine waits for the shell.
bool RunForeignProgram(const std::string& file, const std::vector<std::string>& command,
                       const std::string& inputFile, const std::string& outputFile) {
  const auto spawn = reinterpret_cast<UnixSpawnFn>(
      reinterpret_cast<void*>(WineExport("ntdll.dll", "__wine_unix_spawnvp")));
  const std::string program = UnixPathOf(file);
  const std::string input = UnixPathOf(inputFile);
  const std::string output = UnixPathOf(outputFile);
  if (spawn == nullptr || program.empty() || input.empty() || output.empty()) return false;
  // The paths are arguments of the script, never part of it.
  std::vector<std::string> shell = {"/bin/sh",
                                    "-c",
                                    "exec <\"$1\" >\"$2\" 2>/dev/null || exit 127; shift 2; "
                                    "exec \"$@\"",
                                    "hoardex-leaks",
                                    input,
                                    output,
                                    program};
  shell.insert(shell.end(), command.begin() + 1, command.end());
  std::vector<char*> arguments;
  for (std::string& argument : shell) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  return spawn(arguments.data(), TRUE) == 0;
}

}  // namespace

bool RunProgram(const std::vector<std::string>& command, const std::string& inputFile,
                const std::string& outputFile) {
  if (command.empty()) return false;
  const std::string file = ProgramFileOf(command[0]);
  if (IsForeignProgram(file)) return RunForeignProgram(file, command, inputFile, outputFile);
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
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      // Without a process (a program Wine started on its machine) there is no end to
      // wait for: a failure, never a wait of a fixed time.
      if (process.hProcess != nullptr) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 1;
        exited = GetExitCodeProcess(process.hProcess, &status) && status == 0;
        CloseHandle(process.hProcess);
      }
      if (process.hThread != nullptr) CloseHandle(process.hThread);
    }
  }
  for (const HANDLE handle : {input, output, discard}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  return exited;
}

std::string LocalPathOf(const std::string& modulePath) { return modulePath; }

std::string ArgumentPathOf(const std::string& path, const std::string& program) {
  return IsForeignProgram(ProgramFileOf(program)) ? UnixPathOf(path) : path;
}

std::string TemporaryFile(const char* purpose) {
  char folder[MAX_PATH] = {};
  char file[MAX_PATH] = {};
  if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, purpose, 0, file) == 0) {
    return std::string();
  }
  return file;
}

}  // namespace hoardex_leaks
