// Files behind HANDLE: the handle is the file descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "error_codes.h"
#include "native_path.h"
#include "regular_file.h"
#include "share_mode.h"
#include "windows_services.h"

using kavro_posix::ClaimShareMode;
using kavro_posix::OpenRegularFile;
using kavro_posix::SetLastErrorFromErrno;
using kavro_posix::ToNativePath;

namespace {

// Descriptor 0 becomes a null handle, so null is a usable value here; the mark for failure is
// INVALID_HANDLE_VALUE, which is -1.
int DescriptorOf(HANDLE file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)); }

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(intptr_t{descriptor}); }

// Looks only at the value. A descriptor that was closed earlier passes, and the system call that
// follows fails with EBADF, which also maps to ERROR_INVALID_HANDLE.
bool IsUsable(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE || DescriptorOf(file) < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

// The path in the system's form; false with the last error set when there is none.
bool NativePathOf(LPCSTR windowsPath, std::string& nativePath) {
  if (windowsPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return ToNativePath(windowsPath, nativePath);
}

// Closes the descriptor of an open that failed, keeping the last error that says why.
HANDLE GiveUp(int descriptor) {
  // The caller must have set the last error already, since it is read here before anything else
  // runs.
  const DWORD error = GetLastError();
  close(descriptor);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

extern "C" HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode,
                                     LPVOID /*security*/, DWORD disposition, DWORD /*flags*/,
                                     HANDLE /*templateFile*/) {
  std::string path;
  if (!NativePathOf(fileName, path)) return INVALID_HANDLE_VALUE;
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  // The access modes are separate values, not bits to combine, so both rights need O_RDWR. Access
  // with neither right, such as 0, opens read-only.
  int flags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  // A writable file is cut only once the other handles' share modes allow this one; a
  // read-only handle cannot cut it afterwards, so it does at the open.
  bool cuts = false;
  switch (disposition) {
    // O_EXCL makes the existence check and the creation one step, so a file made by another
    // process in between is not opened.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
      flags |= writes ? O_CREAT : O_CREAT | O_TRUNC;
      cuts = writes;
      break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  const int descriptor = OpenRegularFile(path, flags, 0644);
  if (descriptor < 0) return INVALID_HANDLE_VALUE;
  // From here on a failure has to go through GiveUp, or the descriptor would leak.
  if (!ClaimShareMode(descriptor, access, shareMode)) return GiveUp(descriptor);
  if (cuts && ftruncate(descriptor, 0) != 0) {
    SetLastErrorFromErrno();
    return GiveUp(descriptor);
  }
  SetLastError(ERROR_SUCCESS);
  return HandleOf(descriptor);
}

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read,
                                LPVOID /*overlapped*/) {
  // Zeroed first, so that each failure below reports no bytes.
  if (read != nullptr) *read = 0;
  if (!IsUsable(file)) return FALSE;
  ssize_t count;
  do {
    // A signal that arrives before data makes read fail with EINTR; nothing was consumed, so the
    // call is repeated.
    count = ::read(DescriptorOf(file), buffer, toRead);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  // A short count is passed on as it is. At end of file the count is 0 and the call still
  // succeeds.
  if (read != nullptr) *read = static_cast<DWORD>(count);
  return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                                 LPVOID /*overlapped*/) {
  if (written != nullptr) *written = 0;
  if (!IsUsable(file)) return FALSE;
  const char* bytes = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < toWrite) {
    // write may take only part of the data. Of 10 bytes with 6 taken, the next turn sends the 4
    // bytes from offset 6.
    const ssize_t count = ::write(DescriptorOf(file), bytes + done, toWrite - done);
    if (count < 0 && errno == EINTR) continue;
    // A count of 0 also ends the loop, which could otherwise turn forever without progress.
    if (count <= 0) {
      SetLastErrorFromErrno();
      if (written != nullptr) *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(count);
  }
  if (written != nullptr) *written = done;
  return TRUE;
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method) {
  if (!IsUsable(file)) return INVALID_SET_FILE_POINTER;
  int whence;
  switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  int64_t offset = distance;
  if (high != nullptr) {
    // With a high half, distance is the unsigned low half. Without the cast to uint32_t its sign
    // would spread over the high bits: high 1 and distance -1 must give 0x1FFFFFFFF. Without a
    // high half, distance stays signed, so -1 moves back one byte.
    offset = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                  static_cast<uint32_t>(distance));
  }
  const off_t position = lseek(DescriptorOf(file), static_cast<off_t>(offset), whence);
  if (position < 0) {
    SetLastErrorFromErrno();
    return INVALID_SET_FILE_POINTER;
  }
  if (high != nullptr) *high = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  // Position 0xFFFFFFFF has the same low half as INVALID_SET_FILE_POINTER. The cleared last error
  // is what tells a caller that the move succeeded.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

extern "C" BOOL WINAPI SetEndOfFile(HANDLE file) {
  if (!IsUsable(file)) return FALSE;
  const int descriptor = DescriptorOf(file);
  // Moving by 0 reads the position without changing it. A position past the end makes ftruncate
  // extend the file with zeros.
  const off_t position = lseek(descriptor, 0, SEEK_CUR);
  if (position < 0 || ftruncate(descriptor, position) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  if (!IsUsable(object)) return FALSE;
  // Not repeated on EINTR: Linux has released the descriptor by then, and its number may already
  // belong to a file another thread opened.
  if (close(DescriptorOf(object)) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  std::string path;
  if (!NativePathOf(fileName, path)) return FALSE;
  // Only the name goes at once; open descriptors keep the contents until they are closed. For a
  // directory Linux gives EISDIR, reported as ERROR_ACCESS_DENIED.
  if (unlink(path.c_str()) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL WINAPI MoveFileA(LPCSTR existingName, LPCSTR newName) {
  std::string existing;
  std::string renamed;
  if (!NativePathOf(existingName, existing) || !NativePathOf(newName, renamed)) return FALSE;
  // A plain rename would silently replace an existing target. RENAME_NOREPLACE refuses it within
  // the same step, leaving no gap between a check and the move.
  if (renameat2(AT_FDCWD, existing.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) {
      // The shared table turns EEXIST into ERROR_FILE_EXISTS, the code for a refused CREATE_NEW,
      // so a taken name is handled here.
      SetLastError(ERROR_ALREADY_EXISTS);
    } else {
      SetLastErrorFromErrno();
    }
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR path, LPVOID /*security*/) {
  std::string native;
  if (!NativePathOf(path, native)) return FALSE;
  if (mkdir(native.c_str(), 0755) != 0) {
    // As Windows tells them apart: a name that is taken, and a folder above that is missing.
    if (errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
    } else if (errno == ENOENT) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      SetLastErrorFromErrno();
    }
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
  std::string native;
  if (!NativePathOf(path, native)) return FALSE;
  // rmdir removes only an empty directory. ENOTEMPTY has no case in the table and is reported as
  // ERROR_GEN_FAILURE.
  if (rmdir(native.c_str()) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}
