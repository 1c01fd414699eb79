// What the factory component and its clients share: the settings, read once; the client
// objects, one per registry path; and the shared log file.
//
// Lock order: the log lock before the settings mutex (a client rotates with the log lock
// held, and the settings may be read then for the first time); the clients mutex is
// never held with either.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "factory_object.h"
#include "kavro/factory.h"
#include "platform.h"
#include "settings.h"
#include "shared_log_file.h"

namespace Quorvel {

class FactoryService {
 public:
  FactoryService() = default;
  FactoryService(const FactoryService&) = delete;
  FactoryService& operator=(const FactoryService&) = delete;

  FactoryObject& factory() { return factory_; }

  // The client for `registryPath` (null counts as empty; case is ignored), made on first
  // request; null for any component ID but 361.
  Kavro::IKavroComponentFactory* Query(uint32_t componentId, const char* registryPath);

  // 1 for a client that Query handed out, 0 for anything else.
  int32_t IsHeld(const Kavro::IKavroComponentFactory* component);

  // Sets the log helper's flag words as configured and, with file output on, opens the
  // log file and hands out its record. File output stays off when the file cannot be
  // opened or there is nowhere to put the record.
  int32_t Bind(void* logHelper, int32_t* fileOutputFlag, Kavro::LogFileRecord** record);

  // The next log file, INVALID_HANDLE_VALUE without file output. Takes the log lock,
  // which the asking client normally holds already.
  HANDLE Rotate();

  // Notices on the debugger output, and in the log file when file output is on.
  int32_t NoticeRegistered(uint32_t componentId, const Kavro::IComponent* instance);
  int32_t NoticeIdle(HINSTANCE module);

 private:
  struct CaseInsensitiveLess {
    bool operator()(const std::string& left, const std::string& right) const;
  };

  // Reads the settings on first need, from the file that `registryPath` names.
  const Settings& EnsureSettings(const char* registryPath);
  void Notice(const char* text);

  FactoryObject factory_{*this};
  SharedLogFile logFile_;

  std::mutex settingsMutex_;
  std::atomic<bool> settingsRead_{false};
  Settings settings_;  // written once under settingsMutex_, before settingsRead_ is set

  std::mutex clientsMutex_;
  std::map<std::string, std::unique_ptr<FactoryObject>, CaseInsensitiveLess> clients_;
};

// The module's one service, made on first use.
FactoryService& TheService();

}  // namespace Quorvel
