// The log helper's test module: two component classes, each with its log helper as a
// second base beside a base with virtual operations, as the module's components have.
#include <new>

#include "log/log_help.h"
#include "log_probe.h"

struct LogProbe {
  virtual ~LogProbe() = default;
  virtual void LogFormat(const char* format) = 0;
  virtual void LogString(const char* format, const char* text) = 0;
  virtual void Bind(int32_t moduleId) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual const void* HelperAddress() const = 0;
};

namespace {

template <int32_t ModuleId>
class ProbeComponent final : public LogProbe,
                             public Kavro::TLogHelp<ProbeComponent<ModuleId>, ModuleId> {
  using Helper = Kavro::TLogHelp<ProbeComponent<ModuleId>, ModuleId>;

 public:
// The probe passes the test's format on as the helper's format, unchecked on purpose.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
  void LogFormat(const char* format) override { this->LogError(format); }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  void LogString(const char* format, const char* text) override { this->LogError(format, text); }
  void Bind(int32_t moduleId) override { this->BindLog(moduleId); }
  // The test holds the log lock from one probe call to another.
  void Lock() override KAVRO_ACQUIRE(this->logLock) { this->LockLog(); }
  void Unlock() override KAVRO_RELEASE(this->logLock) { this->UnlockLog(); }
  const void* HelperAddress() const override { return static_cast<const Helper*>(this); }

  static int32_t ProcessIdCache() { return Helper::processIdCache.load(); }
  static int32_t LineCounter() { return Helper::logLineCounter.load(); }
  static uint32_t BytesWritten() { return Helper::logBytesWritten.load(); }
};

using FirstComponent = ProbeComponent<3>;
using SecondComponent = ProbeComponent<12>;

}  // namespace

extern "C" {

LogProbe* ProbeCreateFirst() { return new (std::nothrow) FirstComponent; }
LogProbe* ProbeCreateSecond() { return new (std::nothrow) SecondComponent; }
void ProbeDestroy(LogProbe* probe) { delete probe; }

void ProbeLogFormat(LogProbe* probe, const char* format) { probe->LogFormat(format); }
void ProbeLogString(LogProbe* probe, const char* format, const char* text) {
  probe->LogString(format, text);
}

void ProbeBindLog(LogProbe* probe, int32_t moduleId) { probe->Bind(moduleId); }
void ProbeLockLog(LogProbe* probe) { probe->Lock(); }
void ProbeUnlockLog(LogProbe* probe) { probe->Unlock(); }

const void* ProbeHelperAddress(LogProbe* probe) { return probe->HelperAddress(); }

void ProbeDropIncompleteConversion(char* format) { Kavro::DropIncompleteConversion(format); }

int32_t ProbeProcessIdCache() { return FirstComponent::ProcessIdCache(); }
int32_t ProbeLineCounter() { return FirstComponent::LineCounter(); }
uint32_t ProbeBytesWritten() { return FirstComponent::BytesWritten(); }
}
