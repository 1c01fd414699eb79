/*
 * Rewrites path strings between the two forms as text alone, without asking the file system.
 */
#include "native_path.h"

#include <algorithm>

#include "windows_services.h"

namespace kavro_posix {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// windowsPath must not be null; nativePath is written only on success.
bool ToNativePath(const char* windowsPath, std::string& nativePath) {
  std::string path = windowsPath;
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
    if (path[0] != 'Z' && path[0] != 'z') {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    // Drive Z: has one directory of its own, the root, also for Z:name.
    path.erase(0, 2);
    // "Z:" gives "/" and "Z:a" gives "/a"; without the inserted slash they would be empty or
    // relative.
    if (path.empty() || (path[0] != '\\' && path[0] != '/')) path.insert(0, "/");
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  nativePath = std::move(path);
  return true;
}

std::string ToWindowsPath(const std::string& nativePath) {
  std::string path = nativePath;
  std::replace(path.begin(), path.end(), '/', '\\');
  // The root slash is already a backslash here; a relative "a/b" gets no drive.
  if (!path.empty() && path[0] == '\\') path.insert(0, "Z:");
  return path;
}

}  // namespace kavro_posix
