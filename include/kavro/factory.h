// The framework's factory component (ID 361), which lives in the factory module
// Quorvel.dll. Slots this module does not call are placeholders that keep the order.
#pragma once

#include <stdint.h>

#include "component.h"
#include "windows_types.h"

namespace Kavro {

// The size limit of a log file, in bytes, until a factory component gives another: 40 MiB.
constexpr uint32_t kDefaultLogSizeLimit = 0x2800000;

// What the factory component hands a log client at binding: the lock that serialises
// writes to the shared log file, the file, and its size limit in bytes.
struct LogFileRecord {
  CRITICAL_SECTION* lock;
  HANDLE file;
  uint32_t sizeLimit;
};

class IKavroComponentFactory : public IComponent {
 public:
  // Slot 8: the object that serves the module with this registry path, or null.
  virtual IKavroComponentFactory* QueryComponent(uint32_t componentId,
                                                 const char* registryPath) = 0;
  // Slot 9: binds a log helper. `logHelper` points at its two flag words (debug output,
  // then file output; bit 0 switches each on), `fileOutputFlag` at the second. On
  // return *record is null or points at a record that stays readable.
  virtual int32_t BindLogClient(const char* text, int32_t moduleId, void* logHelper,
                                int32_t* fileOutputFlag, LogFileRecord** record) = 0;
  virtual void Unused10() = 0;
  virtual void Unused11() = 0;
  virtual void Unused12() = 0;
  // Slot 13: the module holds no live component any more. Must not unload it.
  virtual int32_t OnModuleIdle(HINSTANCE module) = 0;
  virtual void Unused14() = 0;
  virtual void Unused15() = 0;
  // Slot 16: a new instance of the class componentId.
  virtual int32_t RegisterInstance(uint32_t componentId, IComponent* instance) = 0;
  // Slot 17: 0 means the caller must release `component` (a QueryComponent result).
  virtual int32_t IsHeldInstance(IKavroComponentFactory* component) = 0;
  virtual void Unused18() = 0;
  // Slot 19: the handle of the next log file, or INVALID_HANDLE_VALUE for none.
  virtual HANDLE RotateLogFile() = 0;

 protected:
  ~IKavroComponentFactory() = default;
};

}  // namespace Kavro
