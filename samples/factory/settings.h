// The sample factory module's settings: section "Quorvel" of the configuration file.
#pragma once

#include <stdint.h>

#include <string>

#include "kavro/factory.h"

namespace Quorvel {

using Kavro::kDefaultLogSizeLimit;

constexpr uint32_t kDefaultKeepLogFiles = 3;
constexpr uint32_t kMostKeptLogFiles = 1000;

struct Settings {
  std::string logFile;  // full path of the shared log file
  uint32_t logSizeLimit = kDefaultLogSizeLimit;
  bool debugOutput = true;
  bool fileOutput = false;
  uint32_t keepLogFiles = kDefaultKeepLogFiles;
};

// The configuration file for a registry path, chosen as the framework chooses it
// (factory/config_file.h); empty when it cannot be had.
std::string ConfigFileFor(const char* registryPath);

// Reads section "Quorvel" of `configFile`. A missing file, key or empty value takes the
// default; a value that is not valid takes it too, with a notice on the debugger output.
Settings ReadSettings(const std::string& configFile);

}  // namespace Quorvel
