// The log file that every log client of the process shares, with its lock and its size
// limit, as handed out in one LogFileRecord.
#pragma once

#include <stdint.h>

#include <array>
#include <string>

#include "kavro/factory.h"
#include "platform.h"
#include "settings.h"

namespace Quorvel {

// Holds the log lock for its scope.
class LogLockGuard {
 public:
  explicit LogLockGuard(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
  ~LogLockGuard() { LeaveCriticalSection(lock_); }
  LogLockGuard(const LogLockGuard&) = delete;
  LogLockGuard& operator=(const LogLockGuard&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

class SharedLogFile {
 public:
  SharedLogFile();
  ~SharedLogFile();
  SharedLogFile(const SharedLogFile&) = delete;
  SharedLogFile& operator=(const SharedLogFile&) = delete;

  // Takes the path, size limit and number of kept files. Called once, before the file
  // is first opened.
  void Configure(const Settings& settings);

  CRITICAL_SECTION* lock() { return &lock_; }

  // The record handed to log clients: its lock and size limit never change; its file
  // changes only under the lock, at rotation. It stays valid for the module's life.
  Kavro::LogFileRecord* record() { return &record_; }

  // Opens the file unless it is open, positioned at the end of what it holds. False, with a notice,
  // when it cannot be opened. REQUIRES: the log lock.
  bool EnsureOpen();

  // A client's request for a fresh file. When the current file still has room for a
  // whole log line, another client has rotated it already and it is kept; otherwise its
  // lines become the first numbered file (app.log's go to app.1.log, older ones move up
  // by one, at most the configured number are kept) and it is emptied in place, so the
  // handle every client holds stays on it. Returns the file in the record,
  // INVALID_HANDLE_VALUE when none could be opened. REQUIRES: the log lock.
  HANDLE Rotate();

  // Appends `text` to the file, opening it on first need. REQUIRES: the log lock.
  void Append(const char* text);

 private:
  void SetFile(HANDLE file);
  bool NumberOldFiles();
  bool CopyTo(const std::string& to);
  void Empty();
  std::string NumberedName(uint32_t number) const;

  CRITICAL_SECTION lock_;
  Kavro::LogFileRecord record_;
  std::string path_;
  uint32_t keepLogFiles_ = kDefaultKeepLogFiles;
  // A rotation copies the file through this, under the log lock, rather than on the
  // stack of whichever client's thread asks: 64 KiB at a time copies 40 MiB in about
  // 20 ms, 16 KiB took twice as long.
  std::array<char, 65536> copyChunk_;
};

}  // namespace Quorvel
