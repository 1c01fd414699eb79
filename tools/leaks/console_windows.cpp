#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "console.h"

namespace hoardex_leaks {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

size_t TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (!IsTerminal(stream) || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

void ReadStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

// The descriptor itself is checked, so that what the name becomes in between does not
// matter; a console, a pipe or a device is no regular file.
std::FILE* OpenRegularFile(const std::string& path, const std::string& shown, std::string& error) {
  const int descriptor = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  const int openError = errno;
  struct _stat64 status {};
  // A folder does not open at all; say what it is rather than "permission denied". The
  // C library finds no folder by a name that ends in a separator.
  std::string folder = path;
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (descriptor < 0 && openError == EACCES && _stat64(folder.c_str(), &status) == 0 &&
      (status.st_mode & _S_IFMT) == _S_IFDIR) {
    error = "cannot read " + shown + ": not a regular file";
    return nullptr;
  }
  if (descriptor < 0) {
    error = "cannot open " + shown + ": " + std::strerror(openError);
    return nullptr;
  }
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
