// The component test module and the test double factory module, loaded through the
// real loader for one test, with the module's journal, the double's and the debugger
// output at hand.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "component_probes.h"
#include "context/debug_message.h"
#include "kavro/calling_convention.h"
#include "kavro/exports.h"
#include "platform.h"
#include "support/factory_double_first.h"

namespace kavro_test {

using Kavro::IComponent;

// Calls slot `slot` of `object`'s primary table as a host compiled elsewhere would:
// through a plain table of function pointers, `object` first. GCC applies thiscall to
// such a pointer type as asked, but its pedantic mode warns that the attribute is meant
// for members.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#endif
template <typename Result, typename... Args>
Result CallSlot(void* object, int slot, Args... args) {
  using AnySlot = void (*)();
  using Function = Result(KAVRO_THISCALL*)(void*, Args...);
  AnySlot* const table = *static_cast<AnySlot**>(object);
  return reinterpret_cast<Function>(table[slot])(object, args...);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Takes the module lock on a thread of its own and notes when it got in.
class LockTaker {
 public:
  explicit LockTaker(decltype(&ProbeTakeModuleLock) take)
      : thread_([this, take] {
          take();
          entered_.store(true);
        }) {}
  ~LockTaker() { thread_.join(); }
  LockTaker(const LockTaker&) = delete;
  LockTaker& operator=(const LockTaker&) = delete;

  bool EnteredWithin(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!entered_.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return entered_.load();
  }

 private:
  std::atomic<bool> entered_{false};
  std::thread thread_;
};

class ComponentModuleTest : public ::testing::Test, protected kavro_test::FactoryDoubleFirst {
 protected:
  ComponentModuleTest() : FactoryDoubleFirst("ComponentTest.dll", Handover::kHandOver) {}

  // A new component of class `id`, named `tag` in the module's journal.
  IComponent* Create(uint32_t id, const char* tag) {
    IComponent* const component = exports.CreateComponent(id, 0);
    EXPECT_NE(component, nullptr) << "class " << id;
    if (component != nullptr) tagComponent(component, tag);
    return component;
  }

  std::vector<std::string> Journal() const {
    std::vector<std::string> entries;
    for (int32_t i = 0; i < journalCount(); ++i) entries.emplace_back(journalEntry(i));
    return entries;
  }

  // What the double journals for one idle notice of this module; the first factory
  // handle of the module also creates the factory component.
  std::vector<std::string> IdleNotice(bool first) const {
    std::vector<std::string> notice;
    if (first) notice.push_back("CreateComponent(361,0)");
    notice.push_back("factory.QueryComponent(361,)");
    notice.push_back("client.SetAutoFree(1)");
    notice.push_back(std::string("client.OnModuleIdle(") +
                     Kavro::FormatAddress(module.handle(), Kavro::HexCase::kUpper).digits + ")");
    return notice;
  }

// A probe of the loaded module, typed by its declaration in component_probes.h.
#define COMPONENT_TEST_PROBE(name) module.Export<decltype(&name)>(#name)
  decltype(&ProbeJournalCount) journalCount = COMPONENT_TEST_PROBE(ProbeJournalCount);
  decltype(&ProbeJournalEntry) journalEntry = COMPONENT_TEST_PROBE(ProbeJournalEntry);
  decltype(&ProbeClearJournal) clearJournal = COMPONENT_TEST_PROBE(ProbeClearJournal);
  decltype(&ProbeTag) tagComponent = COMPONENT_TEST_PROBE(ProbeTag);
  decltype(&ProbeUnregister) unregister = COMPONENT_TEST_PROBE(ProbeUnregister);
  decltype(&ProbeIsRecorded) isRecorded = COMPONENT_TEST_PROBE(ProbeIsRecorded);
  decltype(&ProbeModuleInstance) moduleInstance = COMPONENT_TEST_PROBE(ProbeModuleInstance);
  decltype(&ProbeTakeModuleLock) takeModuleLock = COMPONENT_TEST_PROBE(ProbeTakeModuleLock);
  decltype(&ProbeHoldAlive) holdAlive = COMPONENT_TEST_PROBE(ProbeHoldAlive);
  decltype(&ProbeThrowInFinalRelease) throwInFinalRelease =
      COMPONENT_TEST_PROBE(ProbeThrowInFinalRelease);
  decltype(&ProbeAdoptMapChild) adoptMapChild = COMPONENT_TEST_PROBE(ProbeAdoptMapChild);
  decltype(&ProbeAdoptListChild) adoptListChild = COMPONENT_TEST_PROBE(ProbeAdoptListChild);
  decltype(&ProbeAddNullChildren) addNullChildren = COMPONENT_TEST_PROBE(ProbeAddNullChildren);
  decltype(&ProbeDeleteDirectly) deleteDirectly = COMPONENT_TEST_PROBE(ProbeDeleteDirectly);
  decltype(&ProbeDeleteDirectlyWhileUnwinding) deleteDirectlyWhileUnwinding =
      COMPONENT_TEST_PROBE(ProbeDeleteDirectlyWhileUnwinding);
  decltype(&ProbeSetHookAfterFree) setHookAfterFree = COMPONENT_TEST_PROBE(ProbeSetHookAfterFree);
  decltype(&ProbeSetSharedCreatorHook) setSharedCreatorHook =
      COMPONENT_TEST_PROBE(ProbeSetSharedCreatorHook);
  decltype(&ProbeCurrentShared) currentShared = COMPONENT_TEST_PROBE(ProbeCurrentShared);
#undef COMPONENT_TEST_PROBE
};

}  // namespace kavro_test
