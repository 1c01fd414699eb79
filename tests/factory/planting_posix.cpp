/*
 * Writes and removes files by passing the path unchanged to the host's file calls, with no
 * long-path prefix.
 */
#include "host_files.h"
#include "planted_module.h"
#include "platform.h"

namespace kavro_test {

std::string RootOfTheCurrentDrive() { return std::string(); }

bool WriteAnyFile(const std::string& path, const std::string& bytes) {
  return kavro_host::WriteTextFile(path, bytes);
}

void RemoveAnyFile(const std::string& path) { DeleteFileA(path.c_str()); }

}  // namespace kavro_test
