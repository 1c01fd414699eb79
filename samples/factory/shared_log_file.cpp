#include "shared_log_file.h"

#include <atomic>
#include <cstring>
#include <string>

#include "context/debug_message.h"
#include "factory/path_routines.h"
#include "unique_handle.h"

namespace Quorvel {
namespace {

// The longest line a log client writes at once; a file with this much room left has
// not reached its limit.
constexpr uint64_t kLongestLogLine = 1024;

// Clients read the record's file without the lock right after binding, so it is stored
// as one atomic word.
static_assert(sizeof(std::atomic<HANDLE>) == sizeof(HANDLE), "the record's file is one word");
static_assert(std::atomic<HANDLE>::is_always_lock_free, "the record's file is one word");

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void DeleteLogFile(const std::string& path) {
  if (DeleteFileA(path.c_str()) || IsMissing(GetLastError())) return;
  Kavro::OutputDebugMessage("Quorvel: cannot delete %s (error %lu)\n", path.c_str(),
                            static_cast<unsigned long>(GetLastError()));
}

void NoticeFailure(const char* what, const std::string& from, const std::string& to, DWORD error) {
  Kavro::OutputDebugMessage("Quorvel: cannot %s %s to %s (error %lu)\n", what, from.c_str(),
                            to.c_str(), static_cast<unsigned long>(error));
}

void MoveLogFile(const std::string& from, const std::string& to) {
  if (MoveFileA(from.c_str(), to.c_str()) || IsMissing(GetLastError())) return;
  NoticeFailure("rename", from, to, GetLastError());
}

// Copies all of `from`, from its start, to the end of `to`, through `chunk`:
// ERROR_SUCCESS, or the error that stopped it.
DWORD CopyWhole(HANDLE from, HANDLE to, char* chunk, DWORD chunkSize) {
  if (SetFilePointer(from, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return GetLastError();
  }
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from, chunk, chunkSize, &read, nullptr)) return GetLastError();
    if (read == 0) return ERROR_SUCCESS;
    DWORD written = 0;
    if (!WriteFile(to, chunk, read, &written, nullptr)) return GetLastError();
    if (written != read) return ERROR_DISK_FULL;
  }
}

// Makes the folder that holds `path`, and each missing folder above it. False when one
// cannot be made: with a notice that names it, unless nothing is left above.
bool MakeFolderOf(const std::string& path) {
  const char* separator = Kavro::FindLastSeparator(path.c_str());
  if (separator == nullptr) return false;
  const std::string folder(path.c_str(), separator);
  if (CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
    return true;
  }
  if (GetLastError() == ERROR_PATH_NOT_FOUND) {
    if (!MakeFolderOf(folder)) return false;
    if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
  }
  Kavro::OutputDebugMessage("Quorvel: cannot make folder %s (error %lu)\n", folder.c_str(),
                            static_cast<unsigned long>(GetLastError()));
  return false;
}

HANDLE OpenLogFile(const std::string& path) {
  // Read access too: a rotation copies the file's lines through this handle.
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The size of the open file, or none when it cannot be had.
bool SizeOf(HANDLE file, uint64_t* size) {
  LONG high = 0;
  const DWORD low = SetFilePointer(file, 0, &high, FILE_END);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return false;
  *size = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
  return true;
}

}  // namespace

SharedLogFile::SharedLogFile()
    : record_{lock_.Native(), INVALID_HANDLE_VALUE, kDefaultLogSizeLimit} {}

void SharedLogFile::Configure(const Settings& settings) {
  path_ = settings.logFile;
  record_.sizeLimit = settings.logSizeLimit;
  keepLogFiles_ = settings.keepLogFiles;
}

bool SharedLogFile::EnsureOpen() {
  if (record_.file != INVALID_HANDLE_VALUE) return true;
  HANDLE file = OpenLogFile(path_);
  DWORD error = GetLastError();
  // A log file in a folder that does not exist yet gets its folder.
  if (file == INVALID_HANDLE_VALUE && IsMissing(error) && MakeFolderOf(path_)) {
    file = OpenLogFile(path_);
    error = GetLastError();
  }
  if (file == INVALID_HANDLE_VALUE) {
    Kavro::OutputDebugMessage("Quorvel: cannot open log file %s (error %lu)\n", path_.c_str(),
                              static_cast<unsigned long>(error));
    return false;
  }
  // A client writes right after a rotation without seeking: the first line must go to
  // the end of what the file holds.
  SetFilePointer(file, 0, nullptr, FILE_END);
  SetFile(file);
  return true;
}

HANDLE SharedLogFile::Rotate() {
  if (record_.file == INVALID_HANDLE_VALUE) {
    EnsureOpen();
    return record_.file;
  }
  uint64_t size = 0;
  if (SizeOf(record_.file, &size) && size + kLongestLogLine <= record_.sizeLimit) {
    return record_.file;
  }
  // Every client keeps the handle it copied until its own count asks, so the file is
  // never closed or replaced: its lines move to the first numbered file and it is
  // emptied in place. A client writes right after a rotation without seeking, so the
  // handle is left at the end of what the file then holds.
  if (NumberOldFiles()) Empty();
  SetFilePointer(record_.file, 0, nullptr, FILE_END);
  return record_.file;
}

void SharedLogFile::Append(const char* text) {
  if (!EnsureOpen()) return;
  SetFilePointer(record_.file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(record_.file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void SharedLogFile::SetFile(HANDLE file) {
  file_.Reset(file);
  reinterpret_cast<std::atomic<HANDLE>*>(&record_.file)->store(file, std::memory_order_relaxed);
}

// The oldest kept file goes first, so that every rename has a free name to go to. A
// rename that fails leaves its file where it was: nothing is overwritten.
bool SharedLogFile::NumberOldFiles() {
  if (keepLogFiles_ == 0) return true;
  DeleteLogFile(NumberedName(keepLogFiles_));
  for (uint32_t number = keepLogFiles_ - 1; number >= 1; --number) {
    MoveLogFile(NumberedName(number), NumberedName(number + 1));
  }
  return CopyTo(NumberedName(1));
}

// A fresh file at `to` with every line of the log file; false, with a notice and no
// file left at `to`, when any of it cannot be copied. An existing `to` (a name that
// could not be freed) is never overwritten.
bool SharedLogFile::CopyTo(const std::string& to) {
  DWORD error = ERROR_SUCCESS;
  {
    const Kavro::FileHandle copy(CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.IsValid()) {
      NoticeFailure("copy", path_, to, GetLastError());
      return false;
    }
    error = CopyWhole(record_.file, copy.Get(), copyChunk_.data(),
                      static_cast<DWORD>(copyChunk_.size()));
  }  // closed before a failed copy is deleted
  if (error == ERROR_SUCCESS) return true;
  NoticeFailure("copy", path_, to, error);
  DeleteFileA(to.c_str());
  return false;
}

// A failure leaves the lines in the numbered copy and here: twice, but none lost.
void SharedLogFile::Empty() {
  if (SetFilePointer(record_.file, 0, nullptr, FILE_BEGIN) != 0 || !SetEndOfFile(record_.file)) {
    Kavro::OutputDebugMessage("Quorvel: cannot empty %s (error %lu)\n", path_.c_str(),
                              static_cast<unsigned long>(GetLastError()));
  }
}

// app.log gives app.<number>.log; a name without an extension gets .<number> appended.
std::string SharedLogFile::NumberedName(uint32_t number) const {
  const size_t nameStart = path_.find_last_of("\\/") + 1;
  const size_t dot = path_.rfind('.');
  const std::string suffix = "." + std::to_string(number);
  if (dot == std::string::npos || dot < nameStart) return path_ + suffix;
  return path_.substr(0, dot) + suffix + path_.substr(dot);
}

}  // namespace Quorvel
