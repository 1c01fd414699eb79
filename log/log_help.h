// The log helper: a component class takes TLogHelp<Class, ModuleId> as a second,
// non-virtual base and writes diagnostics through LogError.
//
//   class CWidget : public TComponentImpl<...>, public TLogHelp<CWidget, 3> { ... };
//   LogError("Block %u refused", id);
//
// Each message is formatted once into a message text, "[T<thread>][M<module>][<level>]
// <text>\n", and goes to the debugger output, to the log file, to both or nowhere, as
// bit 0 of the helper's two flag words says. The flag words, the log file, its lock and
// its size limit belong to the factory component: the helper hands it their addresses
// when it is built, if the factory module is loaded by then, and otherwise stays
// silent for its whole life.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "critical_section.h"
#include "factory/factory_access.h"
#include "kavro/factory.h"
#include "log/log_format.h"
#include "log/log_lock_order.h"
#include "log/report_texts.h"
#include "platform.h"
#include "thread_annotations.h"

namespace Kavro {

constexpr size_t kLogTextSize = 1024;   // a message text or a log file line, with its NUL
constexpr size_t kLogFormatSize = 256;  // the combined format, with its NUL

// The log values of the module, shared by all its helpers: one set per module, as each
// module links its own copy of the framework. They are atomic so that helpers without
// a log lock may log from several threads at once without a data race; with a lock
// they change under it.
class TLogHelpBase {
 protected:
  // Fills the process id cache when it still holds -1.
  TLogHelpBase();

  // The process id printed in every log file line; -1 until the first helper is built.
  // Written without a lock: every writer stores the same value.
  static std::atomic<int32_t> processIdCache;
  // The number of log file lines built so far, which numbers the next one. Wraps.
  static std::atomic<int32_t> logLineCounter;
  // The bytes of the current log file this module counts towards its size limit: what
  // the file held when a helper of the module bound to it, and this module's lines
  // since; 0 after a rotation.
  static std::atomic<uint32_t> logBytesWritten;
};

template <typename Class, int32_t ModuleId>
class TLogHelp : public TLogHelpBase {
 public:
  // Binds to the factory component's log file when the factory module is loaded.
  TLogHelp() {
    // The factory component writes the flag words through the helper's address, and
    // they are read without a lock: plain 32-bit words at offsets 0 and 4.
    static_assert(std::atomic<int32_t>::is_always_lock_free, "flag words must be lock-free");
    static_assert(sizeof(std::atomic<int32_t>) == 4, "flag words are 32-bit words");
    static_assert(std::is_standard_layout<TLogHelp>::value, "the helper's layout is fixed");
    static_assert(offsetof(TLogHelp, debugOutputFlag) == 0, "the first word: debug output");
    static_assert(offsetof(TLogHelp, fileOutputFlag) == 4, "the second word: file output");
    static_assert(offsetof(TLogHelp, logFile) == 8, "then the log file handle");
    static_assert(offsetof(TLogHelp, logLock) == 8 + sizeof(HANDLE), "then the log lock");
    static_assert(offsetof(TLogHelp, sizeLimit) == 8 + sizeof(HANDLE) + sizeof(void*),
                  "then the size limit");
    static_assert(offsetof(TLogHelp, firstText) == offsetof(TLogHelp, sizeLimit) + 4,
                  "then the two text fields");
    static_assert(offsetof(TLogHelp, secondText) == offsetof(TLogHelp, firstText) + 16,
                  "16 bytes each");
    BindLog(ModuleId);
  }

  // The factory component keeps the helper's address: a helper is never copied.
  TLogHelp(const TLogHelp&) = delete;
  TLogHelp& operator=(const TLogHelp&) = delete;

  // Logs at level "Error", printf-style, where the flag words say at this moment.
  void LogError(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
  {
    va_list arguments;
    va_start(arguments, format);
    OutputLog(debugOutputFlag.load(std::memory_order_relaxed) & 1,
              fileOutputFlag.load(std::memory_order_relaxed) & 1, ReportText::kErrorLevel, format,
              arguments);
    va_end(arguments);
  }

  // Formats the message text and sends it to the debugger output when debugFlag is set,
  // then to the log file when fileFlag is set. With both clear nothing is formatted.
  void OutputLog(int debugFlag, int fileFlag, const char* level, const char* format,
                 va_list arguments) {
    if (debugFlag == 0 && fileFlag == 0) return;
    char message[kLogTextSize] = {};
    FormatLogText(message, sizeof message, level, format, arguments);
    if (debugFlag != 0) OutputDebugStringA(message);
    if (fileFlag != 0) WriteLogLine(message);
  }

  // Builds the message text into buffer (at most size - 1 characters) and returns
  // buffer, or null when it is null. The tags and the caller's format are first joined
  // into one format of at most 255 characters, which the arguments then fill: a longer
  // format loses its end and the newline, as does a message of size characters or more.
  // `level` is read as part of that format, so it holds no '%'.
  char* FormatLogText(char* buffer, size_t size, const char* level, const char* format,
                      va_list arguments) {
    char combined[kLogFormatSize] = {};
    std::snprintf(combined, sizeof combined, ReportText::kMessageFormat,
                  static_cast<int>(GetCurrentThreadId()), static_cast<int>(ModuleId), level,
                  format);
    DropIncompleteConversion(combined);
    if (buffer == nullptr) return nullptr;
    std::vsnprintf(buffer, size, combined, arguments);
    return buffer;
  }

  // Builds one log file line for `text` ("<number>\t<hh:mm:ss>\t[P<process>]<text>",
  // at most 1023 characters, local time) and advances the log line counter.
  void FormatLogLine(const char* text, char (&line)[kLogTextSize]) {
    const time_t now = std::time(nullptr);
    struct tm local = {};
    KavroLocalTime(&now, &local);
    std::snprintf(line, sizeof line, ReportText::kFileLineFormat,
                  static_cast<int>(logLineCounter.fetch_add(1, std::memory_order_relaxed)),
                  local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(processIdCache.load(std::memory_order_relaxed)), text);
  }

  // Appends one log file line for `text` at the end of the log file, under the log lock
  // when there is one. A line that would take the file past its size limit first asks
  // the factory component for the next file; when it answers with none, this and every
  // later line is dropped. A failed seek drops the line and is reported to the debugger
  // output whatever the flags say.
  void WriteLogLine(const char* text) {
    ScopedLock guard(logLock);
    if (logFile == INVALID_HANDLE_VALUE) return;
    LONG high = 0;
    const DWORD position = SetFilePointer(logFile, 0, &high, FILE_END);
    const DWORD error = GetLastError();
    // All 32 bits set is also a valid low part of a position; only the error tells.
    if (position == INVALID_SET_FILE_POINTER && error != 0) {
      char message[kLogTextSize] = {};
      std::snprintf(message, sizeof message, ReportText::kSeekFailureFormat,
                    static_cast<int>(error));
      OutputDebugStringA(message);
      return;
    }
    char line[kLogTextSize] = {};
    FormatLogLine(text, line);
    const uint32_t length = static_cast<uint32_t>(std::strlen(line));
    // Without a factory component the count keeps growing, so it is summed wide.
    if (uint64_t{logBytesWritten.load(std::memory_order_relaxed)} + length > sizeLimit) {
      IKavroComponentFactory* const factory = FindLoadedFactoryComponent();
      if (factory != nullptr) {
        logFile = factory->RotateLogFile();
        logBytesWritten.store(0, std::memory_order_relaxed);
      }
    }
    if (logFile == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(logFile, line, length, &written, nullptr);
    logBytesWritten.fetch_add(written, std::memory_order_relaxed);
  }

  // Hands the factory component the helper's address, the address of its file-output
  // flag and `moduleId`, and takes the log lock, file and size limit from the record it
  // gives back. Without the factory module, or without a record, nothing changes.
  // The helper is still being built: no thread but this one uses its lock or its file.
  void BindLog(int32_t moduleId) KAVRO_NO_THREAD_SAFETY_ANALYSIS {
    IKavroComponentFactory* const factory = FindLoadedFactoryComponent();
    if (factory == nullptr) return;
    LogFileRecord* record = nullptr;
    factory->BindLogClient("", moduleId, this, reinterpret_cast<int32_t*>(&fileOutputFlag),
                           &record);
    if (record == nullptr) return;
    logLock = BorrowedCriticalSection(record->lock);
    logFile = record->file;
    sizeLimit = record->sizeLimit;
    CountWhatTheFileHolds();
  }

  // Starts the module's count from the size of the file just bound to. A file that an
  // earlier run (or another module) left lines in is as full as it is, not empty: counted
  // from 0, every run that writes less than the limit would append to it and none would
  // ever rotate it. The size is asked without moving the file's position, which another
  // module's helper or a rotation may be using under the log lock; a line written
  // meanwhile makes it a line out, as the count of several modules is anyway. A file
  // whose size cannot be had leaves the count as it was.
  void CountWhatTheFileHolds() KAVRO_NO_THREAD_SAFETY_ANALYSIS {
    BY_HANDLE_FILE_INFORMATION information = {};
    if (logFile == INVALID_HANDLE_VALUE ||
        GetFileInformationByHandle(logFile, &information) == FALSE) {
      return;
    }
    const uint32_t size = information.nFileSizeHigh != 0 ? UINT32_MAX : information.nFileSizeLow;
    logBytesWritten.store(size, std::memory_order_relaxed);
  }

  // Enter and leave the log lock, when the factory component handed one out. Within
  // one scope, ScopedLock on the lock does the same.
  void LockLog() KAVRO_ACQUIRE(logLock) { logLock.Enter(); }
  void UnlockLog() KAVRO_RELEASE(logLock) { logLock.Leave(); }

 protected:
  // The order and widths below are what the factory component sees at the helper's
  // address; the handle and the lock take a pointer's width.
  std::atomic<int32_t> debugOutputFlag{0};  // bit 0: messages go to the debugger output
  std::atomic<int32_t> fileOutputFlag{0};   // bit 0: messages go to the log file
  HANDLE logFile KAVRO_GUARDED_BY(logLock) = INVALID_HANDLE_VALUE;
  // Owned by the factory component; none until the helper is bound.
  BorrowedCriticalSection logLock KAVRO_ACQUIRED_AFTER(logLockLevel);
  uint32_t sizeLimit KAVRO_GUARDED_BY(logLock) = kDefaultLogSizeLimit;  // bytes per log file
  char firstText[16] = {};  // set empty, then left to the factory component
  char secondText[16] = {};
};

}  // namespace Kavro
