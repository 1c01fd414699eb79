// The sample factory module's settings: section "Quorvel" of the configuration file.
#pragma once

#include <stdint.h>

#include <string>

namespace Quorvel {

constexpr uint32_t kDefaultLogSizeLimit = 41943040;  // 40 MiB, the log helper's own default
constexpr uint32_t kDefaultKeepLogFiles = 3;
constexpr uint32_t kMostKeptLogFiles = 1000;

struct Settings {
  std::string logFile;  // full path of the shared log file
  uint32_t logSizeLimit = kDefaultLogSizeLimit;
  bool debugOutput = true;
  bool fileOutput = false;
  uint32_t keepLogFiles = kDefaultKeepLogFiles;
};

// The configuration file for a registry path, by the framework's rules: empty or null
// is Kavro.ini beside the host executable, a relative path is placed beside the
// executable, an absolute one (a colon anywhere, or a leading backslash) is used as it
// stands. A "Redirect"/"Path" entry is then followed as the framework follows it: a
// relative target beside the redirecting file ends the chain; an absolute one is read
// in its turn.
std::string ResolveConfigFile(const char* registryPath);

// Reads section "Quorvel" of `configFile`. A missing file, key or empty value takes the
// default; a value that is not valid takes it too, with a notice on the debugger output.
Settings ReadSettings(const std::string& configFile);

}  // namespace Quorvel
