#include "settings.h"

#include <string>

#include "module/debug_message.h"
#include "platform.h"

namespace Quorvel {
namespace {

constexpr char kSection[] = "Quorvel";
constexpr char kDefaultLogFile[] = "Kavro.log";
// Ends a chain of absolute redirections that comes back on itself.
constexpr int kMostRedirections = 16;

std::string ReadValue(const std::string& file, const char* section, const char* key) {
  char value[1024];
  GetPrivateProfileStringA(section, key, "", value, sizeof value, file.c_str());
  return value;
}

// Colon and separator searches skip the trail byte of a double-byte character.
bool IsRelativePath(const std::string& path) {
  if (!path.empty() && path[0] == '\\') return false;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(path[i]);
    if (IsDBCSLeadByte(byte)) {
      ++i;
    } else if (byte == ':') {
      return false;
    }
  }
  return true;
}

// The directory of `file` with its trailing separator (the last backslash, or without
// one the last slash), or empty when it has none.
std::string DirectoryOf(const std::string& file) {
  size_t backslash = std::string::npos;
  size_t slash = std::string::npos;
  for (size_t i = 0; i < file.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(file[i]);
    if (IsDBCSLeadByte(byte)) {
      ++i;
    } else if (byte == '\\') {
      backslash = i;
    } else if (byte == '/') {
      slash = i;
    }
  }
  const size_t separator = backslash != std::string::npos ? backslash : slash;
  return separator != std::string::npos ? file.substr(0, separator + 1) : std::string();
}

std::string ExecutableDirectory() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), path, sizeof path);
  const std::string executable(path, length < sizeof path ? length : 0);
  const size_t backslash = executable.rfind('\\');
  return backslash != std::string::npos ? executable.substr(0, backslash) : executable;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::string FollowRedirect(std::string file) {
  for (int step = 0; step < kMostRedirections; ++step) {
    const std::string target = ReadValue(file, "Redirect", "Path");
    if (IsBlank(target)) break;
    if (IsRelativePath(target)) return DirectoryOf(file) + target;
    file = target;
  }
  return file;
}

void NoticeInvalid(const char* key, const std::string& value, const std::string& used) {
  Kavro::OutputDebugMessage("Quorvel: %s \"%s\" is not valid, using %s\n", key, value.c_str(),
                            used.c_str());
}

bool ReadFlag(const std::string& file, const char* key, bool defaultValue) {
  const std::string value = ReadValue(file, kSection, key);
  if (value == "0" || value == "1") return value == "1";
  if (!value.empty()) NoticeInvalid(key, value, defaultValue ? "1" : "0");
  return defaultValue;
}

// A decimal count from `least` to `most`.
uint32_t ReadCount(const std::string& file, const char* key, uint32_t least, uint32_t most,
                   uint32_t defaultValue) {
  const std::string value = ReadValue(file, kSection, key);
  if (value.empty()) return defaultValue;
  uint64_t count = 0;
  bool valid = value.size() <= 10;
  for (const char digit : value) {
    if (!valid || digit < '0' || digit > '9') {
      valid = false;
      break;
    }
    count = count * 10 + static_cast<uint64_t>(digit - '0');
  }
  if (valid && count >= least && count <= most) return static_cast<uint32_t>(count);
  NoticeInvalid(key, value, std::to_string(defaultValue));
  return defaultValue;
}

}  // namespace

std::string ResolveConfigFile(const char* registryPath) {
  const std::string path = registryPath != nullptr ? registryPath : "";
  if (path.empty()) return FollowRedirect(ExecutableDirectory() + "\\Kavro.ini");
  if (IsRelativePath(path)) return FollowRedirect(ExecutableDirectory() + "\\" + path);
  return FollowRedirect(path);
}

Settings ReadSettings(const std::string& configFile) {
  Settings settings;
  std::string logFile = ReadValue(configFile, kSection, "LogFile");
  if (logFile.empty()) logFile = kDefaultLogFile;
  settings.logFile = IsRelativePath(logFile) ? DirectoryOf(configFile) + logFile : logFile;
  settings.logSizeLimit =
      ReadCount(configFile, "LogSizeLimit", 1, UINT32_MAX, kDefaultLogSizeLimit);
  settings.debugOutput = ReadFlag(configFile, "DebugOutput", true);
  settings.fileOutput = ReadFlag(configFile, "FileOutput", false);
  settings.keepLogFiles =
      ReadCount(configFile, "KeepLogFiles", 0, kMostKeptLogFiles, kDefaultKeepLogFiles);
  return settings;
}

}  // namespace Quorvel
