#include <sys/stat.h>

#include <algorithm>

#include "native_path.h"

namespace kavro_test {

// Z: is the root of the file system, as under Wine.
std::string NativePath(const std::string& moduleForm) {
  std::string path = moduleForm;
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

const char* NullDevice() { return "/dev/null"; }

}  // namespace kavro_test
