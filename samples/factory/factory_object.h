// The factory component (ID 361) and the client objects it hands out: one class, since a
// client answers every factory operation as the factory itself does. Both live for the
// module's life: Release and SetAutoFree change nothing of that.
#pragma once

#include <stdint.h>

#include <atomic>

#include "kavro/factory.h"
#include "platform.h"

namespace Quorvel {

class FactoryService;

constexpr uint32_t kFactoryComponentId = 361;

class FactoryObject final : public Kavro::IKavroComponentFactory {
 public:
  explicit FactoryObject(FactoryService& service) : service_(service) {}
  FactoryObject(const FactoryObject&) = delete;
  FactoryObject& operator=(const FactoryObject&) = delete;

  uint32_t GetComponentID() override { return kFactoryComponentId; }
  int32_t GetClassConstant() override { return 0; }
  void Release(int) override {}
  int32_t GetAutoFree() override { return autoFree_.load(std::memory_order_relaxed); }
  void SetAutoFree(int value) override { autoFree_.store(value, std::memory_order_relaxed); }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}

  IKavroComponentFactory* QueryComponent(uint32_t componentId, const char* registryPath) override;
  int32_t BindLogClient(const char* text, int32_t moduleId, void* logHelper,
                        int32_t* fileOutputFlag, Kavro::LogFileRecord** record) override;
  void Unused10() override {}
  void Unused11() override {}
  void Unused12() override {}
  int32_t OnModuleIdle(HINSTANCE module) override;
  void Unused14() override {}
  void Unused15() override {}
  int32_t RegisterInstance(uint32_t componentId, Kavro::IComponent* instance) override;
  int32_t IsHeldInstance(IKavroComponentFactory* component) override;
  void Unused18() override {}
  HANDLE RotateLogFile() override;

 private:
  FactoryService& service_;
  std::atomic<int32_t> autoFree_{0};
};

}  // namespace Quorvel
