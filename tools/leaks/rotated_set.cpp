/*
 * Lists the files of a rotated log from the highest number down to 1, with the unnumbered base
 * last.
 */
#include "rotated_set.h"

#include <filesystem>
#include <system_error>

namespace hoardex_leaks {
namespace {

// The sample factory keeps at most this many numbered files.
constexpr uint32_t kMostNumberedFiles = 1000;

bool Exists(const std::string& path) {
  // With an error code, a failed lookup counts as absent instead of throwing.
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::string NumberedLogName(const std::string& base, uint32_t number) {
  const size_t separator = base.find_last_of("\\/");
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const size_t dot = base.rfind('.');
  const std::string suffix = "." + std::to_string(number);
  // A dot in a folder's name is no extension: "logs.d/run" becomes "logs.d/run.1", while
  // "logs/run.txt" becomes "logs/run.1.txt".
  if (dot == std::string::npos || dot < nameStart) return base + suffix;
  return base.substr(0, dot) + suffix + base.substr(dot);
}

std::vector<std::string> RotatedSet(const std::string& base) {
  std::vector<std::string> files;
  for (uint32_t number = 1; number <= kMostNumberedFiles; ++number) {
    std::string name = NumberedLogName(base, number);
    // The first gap ends the search, so higher numbers beyond it are left out.
    if (!Exists(name)) break;
    files.insert(files.begin(), std::move(name));
  }
  if (Exists(base)) files.push_back(base);
  return files;
}

}  // namespace hoardex_leaks
