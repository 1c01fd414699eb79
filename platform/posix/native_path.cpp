#include "native_path.h"

#include <algorithm>

namespace kavro_posix {

std::string ToNativePath(const char* windowsPath) {
  std::string path = windowsPath;
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') {
    path.erase(0, 2);
    if (path.empty()) path = "/";
  }
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string ToWindowsPath(const std::string& nativePath) {
  std::string path = nativePath;
  std::replace(path.begin(), path.end(), '/', '\\');
  if (!path.empty() && path[0] == '\\') path.insert(0, "Z:");
  return path;
}

}  // namespace kavro_posix
