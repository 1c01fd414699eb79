#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error_codes.h"
#include "windows_services.h"

namespace kavro_posix {

bool IsRegularFile(const std::string& nativePath) {
  struct stat status {};
  if (stat(nativePath.c_str(), &status) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

int OpenRegularFile(const std::string& nativePath, int flags, mode_t mode) {
  struct stat status {};
  if (stat(nativePath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    // A name that must be new is taken, whatever it names.
    const bool mustBeNew = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    SetLastError(mustBeNew ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    return -1;
  }
  const int descriptor = open(nativePath.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (descriptor < 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  // Regular files never block; the flag goes so that nothing sharing the open file
  // (a duplicated descriptor) sees it.
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return descriptor;
}

}  // namespace kavro_posix
