/*
 * Loads the factory double and the log module at run time, drives helpers through the log module's
 * exports, and builds the text that their log lines must have. A test sets the binding on the
 * factory, creates a probe, which binds while it is built, then logs and compares the file with
 * TimeSpan::Expect. Probes belong to the fixture, which destroys them in TearDown while the log
 * module is still loaded.
 */
#include "log_fixture.h"

#include <cstring>

namespace kavro_test {
namespace {

// The longest file line, counting number, time, process id and message together; FileLine cuts the
// rest.
constexpr size_t kMaxText = 1023;

// For 0 to 99 only: 7 gives "07".
std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

// Takes the calling thread's id, so it must run on the thread that logs.
std::string MessageText(int32_t moduleId, const std::string& text) {
  return MessageText(GetCurrentThreadId(), moduleId, text);
}

std::string FileLine(int32_t number, std::time_t time, const std::string& message) {
  const std::tm local = *std::localtime(&time);
  const std::string line = std::to_string(number) + "\t" + TwoDigits(local.tm_hour) + ":" +
                           TwoDigits(local.tm_min) + ":" + TwoDigits(local.tm_sec) + "\t[P" +
                           std::to_string(static_cast<int32_t>(GetCurrentProcessId())) + "]" +
                           message;
  return line.substr(0, kMaxText);
}

// Call it after the lines are logged, since the span ends now. Each line may carry any second from
// first_ on, so each is tried at the offset where the text expected so far ends.
std::string TimeSpan::Expect(const std::string& actual,
                             const std::vector<ExpectedLine>& lines) const {
  const std::time_t last = std::time(nullptr);
  std::string expected;
  for (const ExpectedLine& line : lines) {
    // If no second matches, this text stays and the result differs from the actual one.
    std::string chosen = FileLine(line.number, first_, line.message);
    for (std::time_t second = first_; second <= last; ++second) {
      const std::string candidate = FileLine(line.number, second, line.message);
      if (actual.compare(expected.size(), candidate.size(), candidate) == 0) {
        chosen = candidate;
        break;
      }
    }
    expected += chosen;
  }
  return expected;
}

// The file must already exist; sharing lets it be opened again while this handle is in use.
OpenFile::OpenFile(const std::string& path)
    : path_(path),
      handle_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "cannot open " << path;
}

// The handle is forgotten even if closing fails, so a second call returns false without touching
// it.
bool OpenFile::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  const bool closed = CloseHandle(handle_) != FALSE;
  handle_ = INVALID_HANDLE_VALUE;
  return closed;
}

// The factory comes first, so that helpers find it when they bind.
void LogTest::SetUp() {
  LoadFactoryModule("Quorvel.dll");
  LoadLogModule();
}

void LogTest::TearDown() {
  // destroy_ is code inside the log module, so this cannot wait until that module is released.
  for (LogProbe* probe : probes_) destroy_(probe);
  probes_.clear();
}

void LogTest::LoadFactoryModule(const std::string& path) {
  factoryModule = std::make_unique<LoadedModule>(path);
  factory = std::make_unique<QuorvelDouble>(factoryModule->handle());
}

// The double was built on the module's handle, so it goes first.
void LogTest::UnloadFactoryModule() {
  factory.reset();
  factoryModule.reset();
}

// These pointers are valid only while logModule stays loaded.
void LogTest::LoadLogModule() {
  logModule = std::make_unique<LoadedModule>("LogTestModule.dll");
  LogFormat = logModule->Export<decltype(&ProbeLogFormat)>("ProbeLogFormat");
  LogString = logModule->Export<decltype(&ProbeLogString)>("ProbeLogString");
  BindLog = logModule->Export<decltype(&ProbeBindLog)>("ProbeBindLog");
  LockLog = logModule->Export<decltype(&ProbeLockLog)>("ProbeLockLog");
  UnlockLog = logModule->Export<decltype(&ProbeUnlockLog)>("ProbeUnlockLog");
  ProcessIdCache = logModule->Export<decltype(&ProbeProcessIdCache)>("ProbeProcessIdCache");
  LineCounter = logModule->Export<decltype(&ProbeLineCounter)>("ProbeLineCounter");
  BytesWritten = logModule->Export<decltype(&ProbeBytesWritten)>("ProbeBytesWritten");
  createFirst_ = logModule->Export<decltype(&ProbeCreateFirst)>("ProbeCreateFirst");
  createSecond_ = logModule->Export<decltype(&ProbeCreateSecond)>("ProbeCreateSecond");
  destroy_ = logModule->Export<decltype(&ProbeDestroy)>("ProbeDestroy");
  helperAddress_ = logModule->Export<decltype(&ProbeHelperAddress)>("ProbeHelperAddress");
}

LogProbe* LogTest::CreateFirst() {
  LogProbe* probe = createFirst_();
  probes_.push_back(probe);
  return probe;
}

LogProbe* LogTest::CreateSecond() {
  LogProbe* probe = createSecond_();
  probes_.push_back(probe);
  return probe;
}

// The binding has to be set before the helper is created, because construction reads it.
LogProbe* LogTest::CreateBound(int32_t debugFlag, int32_t fileFlag, HANDLE file, uint32_t sizeLimit,
                               CRITICAL_SECTION* lock) {
  factory->SetLogBinding(debugFlag, fileFlag, 1, lock, file, sizeLimit);
  return CreateFirst();
}

// A copy of the helper's bytes at this moment; later changes need a new image.
HelperImage LogTest::Image(LogProbe* probe) const {
  HelperImage image;
  std::memcpy(&image, helperAddress_(probe), sizeof image);
  return image;
}

}  // namespace kavro_test
