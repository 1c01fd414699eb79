#include "settings.h"

#include <cstring>
#include <string>

#include "context/debug_message.h"
#include "context/module_context.h"
#include "factory/config_file.h"
#include "factory/file_identity.h"
#include "factory/path_routines.h"
#include "platform.h"

namespace Quorvel {
namespace {

constexpr char kSection[] = "Quorvel";
constexpr char kDefaultLogFile[] = "Kavro.log";

// Read by the framework's rule, which opens only a path that names a file outright.
std::string ReadValue(const std::string& file, const char* section, const char* key) {
  char value[1024];
  Kavro::ReadProfileString(file.c_str(), section, key, "", value, sizeof value);
  return value;
}

// `name` placed in the directory of `file`, by the framework's rule.
std::string PathBesideFile(const std::string& file, const std::string& name) {
  std::string path(file.size() + name.size() + 2, '\0');
  Kavro::PathBesideFile(file.c_str(), name.c_str(), &path[0], static_cast<int32_t>(path.size()));
  path.resize(std::strlen(path.c_str()));
  return path;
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

// The file of the chain that `logFile` is, compared as the file system compares; null
// when it is none of them.
const std::string* ConfigFileNamedBy(const std::string& logFile, const ConfigFile& configFile) {
  for (const std::string& file : configFile.chain) {
    if (Kavro::IsSameFile(logFile.c_str(), file.c_str())) return &file;
  }
  return nullptr;
}

}  // namespace

ConfigFile ConfigFileFor(const char* registryPath) {
  ConfigFile configFile;
  char inUse[Kavro::kPathSize] = {};
  Kavro::ResolveConfigChain(
      registryPath, inUse, Kavro::kPathSize,
      [](void* context, const char* file) {
        static_cast<std::vector<std::string>*>(context)->push_back(file);
      },
      &configFile.chain);
  configFile.inUse = inUse;
  return configFile;
}

Settings ReadSettings(const ConfigFile& config) {
  Settings settings;
  const std::string& configFile = config.inUse;
  // Without a configuration file there is nothing to read, and nowhere to place a log
  // file: file output stays off.
  if (configFile.empty()) return settings;
  std::string logFile = ReadValue(configFile, kSection, "LogFile");
  if (logFile.empty()) logFile = kDefaultLogFile;
  settings.logFile =
      Kavro::IsRelativePath(logFile.c_str()) ? PathBesideFile(configFile, logFile) : logFile;
  settings.logSizeLimit =
      ReadCount(configFile, "LogSizeLimit", 1, UINT32_MAX, kDefaultLogSizeLimit);
  settings.debugOutput = ReadFlag(configFile, "DebugOutput", true);
  settings.fileOutput = ReadFlag(configFile, "FileOutput", false);
  settings.keepLogFiles =
      ReadCount(configFile, "KeepLogFiles", 0, kMostKeptLogFiles, kDefaultKeepLogFiles);
  if (const std::string* named = ConfigFileNamedBy(settings.logFile, config)) {
    Kavro::OutputDebugMessage("Quorvel: log file %s is the configuration file %s, not written\n",
                              settings.logFile.c_str(), named->c_str());
    settings.logFile.clear();
    settings.fileOutput = false;
  }
  return settings;
}

}  // namespace Quorvel
