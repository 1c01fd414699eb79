// What the file system knows of an open file: the handle is the file descriptor.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>

#include "error_codes.h"
#include "windows_services.h"

namespace {

// 100-nanosecond intervals since 1601-01-01, as Windows counts file times.
FILETIME FileTimeOf(const timespec& time) {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  const uint64_t ticks = static_cast<uint64_t>(time.tv_sec + kSecondsFrom1601To1970) * 10000000u +
                         static_cast<uint64_t>(time.tv_nsec) / 100u;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The device as the kernel numbers it inside: 12 bits of major and 20 of minor number,
// so that distinct devices keep distinct serial numbers in 32 bits.
DWORD VolumeSerialOf(dev_t device) {
  return static_cast<DWORD>(((major(device) & 0xFFFu) << 20) | (minor(device) & 0xFFFFFu));
}

}  // namespace

extern "C" BOOL WINAPI GetFileInformationByHandle(HANDLE file,
                                                  LPBY_HANDLE_FILE_INFORMATION information) {
  const int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(file));
  if (information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat status {};
  if (file == INVALID_HANDLE_VALUE || descriptor < 0 || fstat(descriptor, &status) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  const uint64_t index = static_cast<uint64_t>(status.st_ino);
  *information = BY_HANDLE_FILE_INFORMATION{};
  information->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  information->ftCreationTime = FileTimeOf(status.st_ctim);
  information->ftLastAccessTime = FileTimeOf(status.st_atim);
  information->ftLastWriteTime = FileTimeOf(status.st_mtim);
  information->dwVolumeSerialNumber = VolumeSerialOf(status.st_dev);
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
