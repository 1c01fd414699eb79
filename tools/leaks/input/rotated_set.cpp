#include "rotated_set.h"

#include <filesystem>
#include <system_error>

namespace hoardex_leaks {
namespace {

// The sample factory keeps at most this many numbered files.
constexpr uint32_t kMostNumberedFiles = 1000;

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::string NumberedLogName(const std::string& base, uint32_t number) {
  const size_t separator = base.find_last_of("\\/");
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const size_t dot = base.rfind('.');
  const std::string suffix = "." + std::to_string(number);
  if (dot == std::string::npos || dot < nameStart) return base + suffix;
  return base.substr(0, dot) + suffix + base.substr(dot);
}

std::vector<std::string> RotatedSet(const std::string& base) {
  // Every number is looked at: a file deleted from the middle of the set must not hide
  // the older ones, whose lines the numbers then show to be apart by the missing file's.
  std::vector<std::string> files;
  for (uint32_t number = kMostNumberedFiles; number >= 1; --number) {
    std::string name = NumberedLogName(base, number);
    if (Exists(name)) files.push_back(std::move(name));
  }
  if (Exists(base)) files.push_back(base);
  return files;
}

}  // namespace hoardex_leaks
