// Files opened by name must be regular files: behind a Windows file name there is no
// FIFO, which would block the opener until a writer comes, and no device, which reads
// without end.
#pragma once

#include <sys/types.h>

#include <string>

namespace kavro_posix {

// True when nativePath names a regular file (through symbolic links); false with the
// last error set otherwise, ERROR_ACCESS_DENIED for anything that is not a regular file.
bool IsRegularFile(const std::string& nativePath);

// The descriptor of the regular file at nativePath, opened close-on-exec with `flags`
// (and `mode` when it is created), or -1 with the last error set: ERROR_ACCESS_DENIED for
// anything that is not a regular file (ERROR_FILE_EXISTS when the name must be new).
// What already exists is examined before it is opened, and the open never waits (a FIFO
// put there meanwhile is closed again).
int OpenRegularFile(const std::string& nativePath, int flags, mode_t mode);

}  // namespace kavro_posix
