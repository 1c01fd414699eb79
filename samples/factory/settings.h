// The sample factory module's settings: section "Quorvel" of the configuration file.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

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
// (factory/config_file.h), and every file of its redirection chain.
struct ConfigFile {
  std::string inUse;               // empty when it cannot be had
  std::vector<std::string> chain;  // the files read on the way, inUse last
};
ConfigFile ConfigFileFor(const char* registryPath);

// Reads section "Quorvel" of the configuration file in use. A missing file, key or empty
// value takes the default; a value that is not valid takes it too, with a notice on the
// debugger output. A log file that is a file of the chain, by whatever name, would
// append to the configuration and empty it at rotation: file output stays off then,
// with a notice naming it.
Settings ReadSettings(const ConfigFile& configFile);

}  // namespace Quorvel
