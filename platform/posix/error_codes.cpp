/*
 * Keeps one last-error code per thread and translates errno values into the Windows codes stored
 * there. SetLastErrorFromErrno reads errno as it stands, so it must run before another library
 * call can change it.
 */
#include "error_codes.h"

#include <cerrno>

namespace kavro_posix {
namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD WindowsErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ESPIPE: return ERROR_SEEK;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
    // An errno without its own case, such as EIO, ends up as ERROR_GEN_FAILURE.
    default: return ERROR_GEN_FAILURE;
  }
}

void SetLastErrorFromErrno() { lastError = WindowsErrorFromErrno(errno); }

}  // namespace kavro_posix

extern "C" DWORD WINAPI GetLastError(void) { return kavro_posix::lastError; }
extern "C" void WINAPI SetLastError(DWORD code) { kavro_posix::lastError = code; }
