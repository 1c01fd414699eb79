#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "console.h"

namespace hoardex_leaks {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void ReadStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

// The descriptor itself is checked, so that what the name becomes in between does not
// matter; a console, a pipe or a device is no regular file.
std::FILE* OpenRegularFile(const std::string& path, const std::string& shown, std::string& error) {
  const int descriptor = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    error = "cannot open " + shown + ": " + std::strerror(errno);
    return nullptr;
  }
  struct _stat64 status {};
  if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    error = "cannot read " + shown + ": not a regular file";
    _close(descriptor);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) {
    error = "cannot open " + shown + ": " + std::strerror(errno);
    _close(descriptor);
  }
  return file;
}

}  // namespace hoardex_leaks
