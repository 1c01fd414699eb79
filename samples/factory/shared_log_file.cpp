#include "shared_log_file.h"

#include <atomic>
#include <cstring>
#include <string>

#include "module/debug_message.h"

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

void MoveLogFile(const std::string& from, const std::string& to) {
  if (MoveFileA(from.c_str(), to.c_str()) || IsMissing(GetLastError())) return;
  Kavro::OutputDebugMessage("Quorvel: cannot rename %s to %s (error %lu)\n", from.c_str(),
                            to.c_str(), static_cast<unsigned long>(GetLastError()));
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

SharedLogFile::SharedLogFile() : record_{&lock_, INVALID_HANDLE_VALUE, kDefaultLogSizeLimit} {
  InitializeCriticalSection(&lock_);
}

SharedLogFile::~SharedLogFile() {
  if (record_.file != INVALID_HANDLE_VALUE) CloseHandle(record_.file);
  DeleteCriticalSection(&lock_);
}

void SharedLogFile::Configure(const Settings& settings) {
  path_ = settings.logFile;
  record_.sizeLimit = settings.logSizeLimit;
  keepLogFiles_ = settings.keepLogFiles;
}

bool SharedLogFile::EnsureOpen() {
  if (record_.file != INVALID_HANDLE_VALUE) return true;
  const HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Kavro::OutputDebugMessage("Quorvel: cannot open log file %s (error %lu)\n", path_.c_str(),
                              static_cast<unsigned long>(GetLastError()));
    return false;
  }
  // A client writes right after a rotation without seeking: a file opened again after a
  // failed rename must take that line at its end.
  SetFilePointer(file, 0, nullptr, FILE_END);
  SetFile(file);
  return true;
}

HANDLE SharedLogFile::Rotate() {
  if (record_.file != INVALID_HANDLE_VALUE) {
    uint64_t size = 0;
    if (SizeOf(record_.file, &size) && size + kLongestLogLine <= record_.sizeLimit) {
      return record_.file;
    }
    // Closed before the fresh file opens, so that the system may give the fresh file the
    // same handle value: other clients keep the value they copied until they ask.
    CloseHandle(record_.file);
    SetFile(INVALID_HANDLE_VALUE);
    NumberOldFiles();
  }
  EnsureOpen();
  return record_.file;
}

void SharedLogFile::Append(const char* text) {
  if (!EnsureOpen()) return;
  SetFilePointer(record_.file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(record_.file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void SharedLogFile::SetFile(HANDLE file) {
  reinterpret_cast<std::atomic<HANDLE>*>(&record_.file)->store(file, std::memory_order_relaxed);
}

// The oldest kept file goes first, so that every rename has a free name to go to. A
// rename that fails leaves its file where it was: nothing is overwritten.
void SharedLogFile::NumberOldFiles() {
  if (keepLogFiles_ == 0) {
    DeleteLogFile(path_);
    return;
  }
  DeleteLogFile(NumberedName(keepLogFiles_));
  for (uint32_t number = keepLogFiles_ - 1; number >= 1; --number) {
    MoveLogFile(NumberedName(number), NumberedName(number + 1));
  }
  MoveLogFile(path_, NumberedName(1));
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
