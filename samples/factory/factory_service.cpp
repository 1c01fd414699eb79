/*
 * Serves the factory and its clients from one set of settings, client objects and log file.
 * Whichever call first needs the settings reads them, and the registry path it brings decides the
 * configuration file for good; later paths only select a client. Bind, Rotate and Notice go
 * through EnsureSettings before they take the log lock, since that call also configures the log
 * file.
 */
#include "factory_service.h"

#include <algorithm>
#include <cstdio>

#include "context/debug_message.h"

namespace Quorvel {
namespace {

// The helper's flag words are read by their owner without a lock, so each is written
// with one atomic store of its own width.
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "a flag word is 32 bits");
static_assert(std::atomic<int32_t>::is_always_lock_free, "a flag word is 32 bits");

void StoreFlag(int32_t* word, bool on) {
  reinterpret_cast<std::atomic<int32_t>*>(word)->store(on ? 1 : 0, std::memory_order_relaxed);
}

// Folds A to Z only, so the order of the keys does not depend on the locale: 'Q' gives 'q', other
// bytes stay as they are.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool FactoryService::CaseInsensitiveLess::operator()(const std::string& left,
                                                     const std::string& right) const {
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) { return FoldCase(a) < FoldCase(b); });
}

const Settings& FactoryService::EnsureSettings(const char* registryPath) {
  // The acquire pairs with the release store below: a thread that sees true also sees the finished
  // settings and needs no mutex. The second check keeps a thread that waited for the mutex from
  // reading them again.
  if (!settingsRead_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    if (!settingsRead_.load(std::memory_order_relaxed)) {
      settings_ = ReadSettings(ConfigFileFor(registryPath));
      logFile_.Configure(settings_);
      // Set last: if reading throws, the flag stays false and the next call tries again.
      settingsRead_.store(true, std::memory_order_release);
    }
  }
  return settings_;
}

Kavro::IKavroComponentFactory* FactoryService::Query(uint32_t componentId,
                                                     const char* registryPath) {
  if (componentId != kFactoryComponentId) return nullptr;
  EnsureSettings(registryPath);
  const std::string key = registryPath != nullptr ? registryPath : "";
  std::lock_guard<std::mutex> guard(clientsMutex_);
  std::unique_ptr<FactoryObject>& client = clients_[key];
  // An allocation that threw earlier left its entry in the map with a null pointer; testing the
  // pointer lets this call fill it.
  if (client == nullptr) client = std::make_unique<FactoryObject>(*this);
  return client.get();
}

int32_t FactoryService::IsHeld(const Kavro::IKavroComponentFactory* component) {
  std::lock_guard<std::mutex> guard(clientsMutex_);
  for (const auto& entry : clients_) {
    // Only addresses are compared, so component is not dereferenced; the factory itself is not in
    // the map and gives 0.
    if (entry.second.get() == component) return 1;
  }
  return 0;
}

int32_t FactoryService::Bind(void* logHelper, int32_t* fileOutputFlag,
                             Kavro::LogFileRecord** record) {
  const Settings& settings = EnsureSettings(nullptr);
  Kavro::LogFileRecord* handedOut = nullptr;
  if (settings.fileOutput && record != nullptr) {
    Kavro::ScopedLock guard(logFile_.lock());
    if (logFile_.EnsureOpen()) handedOut = logFile_.record();
  }
  if (record != nullptr) *record = handedOut;
  if (logHelper != nullptr) StoreFlag(static_cast<int32_t*>(logHelper), settings.debugOutput);
  // Follows the record, not the setting: with file output configured but the file impossible to
  // open, the record is null and this flag 0.
  if (fileOutputFlag != nullptr) StoreFlag(fileOutputFlag, handedOut != nullptr);
  return 1;
}

HANDLE FactoryService::Rotate() {
  EnsureSettings(nullptr);
  if (!settings_.fileOutput) return INVALID_HANDLE_VALUE;
  Kavro::ScopedLock guard(logFile_.lock());
  return logFile_.Rotate();
}

void FactoryService::Notice(const char* text) {
  OutputDebugStringA(text);
  if (!EnsureSettings(nullptr).fileOutput) return;
  Kavro::ScopedLock guard(logFile_.lock());
  logFile_.Append(text);
}

int32_t FactoryService::NoticeRegistered(uint32_t componentId, const Kavro::IComponent* instance) {
  char text[Kavro::kDebugMessageSize];
  std::snprintf(text, sizeof text, "Quorvel: registered component %u at 0x%s\n", componentId,
                Kavro::FormatAddress(instance, Kavro::HexCase::kUpper).digits);
  Notice(text);
  return 1;
}

int32_t FactoryService::NoticeIdle(HINSTANCE module) {
  char text[Kavro::kDebugMessageSize];
  std::snprintf(text, sizeof text, "Quorvel: module 0x%s is idle\n",
                Kavro::FormatAddress(module, Kavro::HexCase::kUpper).digits);
  Notice(text);
  return 1;
}

FactoryService& TheService() {
  static FactoryService service;
  return service;
}

}  // namespace Quorvel
