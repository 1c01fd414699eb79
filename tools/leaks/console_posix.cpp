#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console.h"

namespace hoardex_leaks {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

size_t TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (!IsTerminal(stream) || ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void ReadStandardInputAsBytes() {}

// Opened without blocking, since opening a FIFO waits for its writer; the descriptor
// itself is then checked, so that what the name becomes in between does not matter.
std::FILE* OpenRegularFile(const std::string& path, const std::string& shown, std::string& error) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    error = "cannot open " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  const bool known = fstat(descriptor, &status) == 0;
  if (!known || !S_ISREG(status.st_mode)) {
    error = "cannot read " + shown + ": " + (known ? "not a regular file" : std::strerror(errno));
    close(descriptor);
    return nullptr;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  std::FILE* file = nullptr;
  if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    file = fdopen(descriptor, "rb");
  }
  if (file == nullptr) {
    error = "cannot open " + shown + ": " + std::strerror(errno);
    close(descriptor);
  }
  return file;
}

}  // namespace hoardex_leaks
