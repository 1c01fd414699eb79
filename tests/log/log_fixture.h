// The log helper's tests: the test double factory module and the log test module,
// loaded through the real loader, and the texts the helper must produce, built from
// what the test reads itself (thread id, process id, local time).
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "kavro/factory.h"
#include "log_probe.h"
#include "platform.h"
#include "support/debug_capture.h"
#include "support/expected_texts.h"
#include "support/files.h"
#include "support/loaded_module.h"
#include "support/quorvel_double_client.h"

namespace kavro_test {

constexpr int32_t kFirstModuleId = 3;
constexpr int32_t kSecondModuleId = 12;

// The helper as the factory component sees it at the address it receives at binding.
struct HelperImage {
  int32_t debugOutputFlag;
  int32_t fileOutputFlag;
  HANDLE logFile;
  CRITICAL_SECTION* logLock;
  uint32_t sizeLimit;
  char firstText[16];
  char secondText[16];
};

// "[T<thread>][M<module>][Error]<text>\n", cut to 1023 characters; the calling
// thread's id unless one is given.
std::string MessageText(int32_t moduleId, const std::string& text);

// "<number>\t<hh:mm:ss>\t[P<process>]<message>" at the local time `time`, cut to 1023
// characters.
std::string FileLine(int32_t number, std::time_t time, const std::string& message);

// A log file line the helper must have written.
struct ExpectedLine {
  int32_t number;
  std::string message;
};

// The seconds from its construction until a check, so that a line matches whichever of
// them the helper read.
class TimeSpan {
 public:
  TimeSpan() : first_(std::time(nullptr)) {}
  // The expected lines, one after another, each at the second of the span that makes it
  // match `actual` where it stands there (the first second where none does), so that a
  // mismatch shows as a difference against `actual`.
  std::string Expect(const std::string& actual, const std::vector<ExpectedLine>& lines) const;

 private:
  std::time_t first_;
};

// A file opened for writing, as a factory component opens its log file, and closed
// when the object goes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path);
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  HANDLE handle() const { return handle_; }
  std::string Text() const { return ReadTextFile(path_); }
  // True when the handle was still open, which shows nobody else closed it.
  bool Close();

 private:
  std::string path_;
  HANDLE handle_;
};

class LogTest : public ::testing::Test {
 protected:
  // The factory module first, so that the helpers find it by name.
  void SetUp() override;
  void TearDown() override;

  void LoadFactoryModule(const std::string& path);
  void UnloadFactoryModule();
  void LoadLogModule();

  LogProbe* CreateFirst();
  LogProbe* CreateSecond();
  // A first-class component whose helper receives these flag words and a record.
  LogProbe* CreateBound(int32_t debugFlag, int32_t fileFlag, HANDLE file,
                        uint32_t sizeLimit = Kavro::kDefaultLogSizeLimit,
                        CRITICAL_SECTION* lock = nullptr);
  HelperImage Image(LogProbe* probe) const;

  void Log(LogProbe* probe, const std::string& text) const { LogString(probe, "%s", text.c_str()); }

  // Created first and gone last, so that it sees everything.
  DebugCapture capture;
  ScratchDirectory scratch{"log_test"};
  std::unique_ptr<LoadedModule> factoryModule;
  std::unique_ptr<QuorvelDouble> factory;
  std::unique_ptr<LoadedModule> logModule;

  decltype(&ProbeLogFormat) LogFormat = nullptr;
  decltype(&ProbeLogString) LogString = nullptr;
  decltype(&ProbeBindLog) BindLog = nullptr;
  decltype(&ProbeLockLog) LockLog = nullptr;
  decltype(&ProbeUnlockLog) UnlockLog = nullptr;
  decltype(&ProbeProcessIdCache) ProcessIdCache = nullptr;
  decltype(&ProbeLineCounter) LineCounter = nullptr;
  decltype(&ProbeBytesWritten) BytesWritten = nullptr;

 private:
  decltype(&ProbeCreateFirst) createFirst_ = nullptr;
  decltype(&ProbeCreateSecond) createSecond_ = nullptr;
  decltype(&ProbeDestroy) destroy_ = nullptr;
  decltype(&ProbeHelperAddress) helperAddress_ = nullptr;
  std::vector<LogProbe*> probes_;
};

// The same, with neither module loaded before the test loads them.
class LogLoadOrderTest : public LogTest {
 protected:
  void SetUp() override {}
};

}  // namespace kavro_test
