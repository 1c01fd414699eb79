// The log file that every log client of the process shares, with its lock and its size
// limit, as handed out in one LogFileRecord.
#pragma once

#include <stdint.h>

#include <array>
#include <string>

#include "critical_section.h"
#include "kavro/factory.h"
#include "platform.h"
#include "settings.h"
#include "thread_annotations.h"
#include "unique_handle.h"

namespace Quorvel {

class SharedLogFile {
 public:
  SharedLogFile();
  SharedLogFile(const SharedLogFile&) = delete;
  SharedLogFile& operator=(const SharedLogFile&) = delete;

  // Takes the path, size limit and number of kept files. Called once, before the file
  // is first opened.
  void Configure(const Settings& settings);

  // The log lock; the record hands the same section to the clients.
  Kavro::CriticalSection& lock() KAVRO_RETURN_CAPABILITY(lock_) { return lock_; }

  // The record handed to log clients: its lock and size limit never change; its file
  // changes only under the lock, at rotation. It stays valid for the module's life.
  Kavro::LogFileRecord* record() { return &record_; }

  // Opens the file unless it is open, positioned at the end of what it holds. False, with a notice,
  // when it cannot be opened.
  bool EnsureOpen() KAVRO_REQUIRES(lock_);

  // A client's request for a fresh file. When the current file still has room for a
  // whole log line, another client has rotated it already and it is kept; otherwise its
  // lines become the first numbered file (app.log's go to app.1.log, older ones move up
  // by one, at most the configured number are kept) and it is emptied in place, so the
  // handle every client holds stays on it. Returns the file in the record,
  // INVALID_HANDLE_VALUE when none could be opened.
  HANDLE Rotate() KAVRO_REQUIRES(lock_);

  // Appends `text` to the file, opening it on first need.
  void Append(const char* text) KAVRO_REQUIRES(lock_);

 private:
  void SetFile(HANDLE file) KAVRO_REQUIRES(lock_);
  bool NumberOldFiles() KAVRO_REQUIRES(lock_);
  bool CopyTo(const std::string& to) KAVRO_REQUIRES(lock_);
  void Empty() KAVRO_REQUIRES(lock_);
  std::string NumberedName(uint32_t number) const;

  Kavro::CriticalSection lock_;
  Kavro::LogFileRecord record_;
  Kavro::FileHandle file_;  // owns the file that the record names
  std::string path_;
  uint32_t keepLogFiles_ = kDefaultKeepLogFiles;
  // A rotation copies the file through this, under the log lock, rather than on the
  // stack of whichever client's thread asks: 64 KiB at a time copies 40 MiB in about
  // 20 ms, 16 KiB took twice as long.
  std::array<char, 65536> copyChunk_;
};

}  // namespace Quorvel
