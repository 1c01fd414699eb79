// KavroDllFreeMap: the scan that releases every recorded auto-free component. The
// journaled classes live in slots of ascending address, lowest free first, so each test
// creates its components in the address order it needs.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "component_fixture.h"

namespace kavro_test {
namespace {

using Strings = std::vector<std::string>;

class FreeMapTest : public ComponentModuleTest {
 protected:
  // Components of `ids`, tagged A, B, C... at ascending addresses.
  std::vector<IComponent*> CreateAscending(std::initializer_list<uint32_t> ids) {
    std::vector<IComponent*> components;
    std::string tag = "A";
    for (uint32_t id : ids) {
      components.push_back(Create(id, tag.c_str()));
      ++tag[0];
    }
    for (size_t i = 1; i < components.size(); ++i) {
      EXPECT_LT(reinterpret_cast<uintptr_t>(components[i - 1]),
                reinterpret_cast<uintptr_t>(components[i]));
    }
    return components;
  }

  void ReleaseAll(const std::vector<IComponent*>& components) {
    for (IComponent* component : components) {
      if (isRecorded(component) != 0) component->Release(1);
    }
  }
};

TEST_F(FreeMapTest, RestartsFromTheLowestAddressAfterEachRelease) {
  const auto c = CreateAscending({kFreeableId, kFreeableId, kFreeableId});
  c[0]->SetAutoFree(1);
  c[2]->SetAutoFree(1);
  exports.KavroDllFreeMap();
  EXPECT_EQ(Journal(), (Strings{"GetAutoFree A", "Release(0) A", "FinalRelease A", "destroyed A",
                                "GetAutoFree B", "GetAutoFree C", "Release(0) C", "FinalRelease C",
                                "destroyed C", "GetAutoFree B"}));
  EXPECT_EQ(isRecorded(c[1]), 1);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);
  EXPECT_EQ(factory.Journal(), Strings());
  EXPECT_EQ(capture.Texts(), Strings());
  ReleaseAll(c);
}

TEST_F(FreeMapTest, WithReleasesSwitchedOffMakesOnePassWithoutEffect) {
  const auto c = CreateAscending({kFreeableId, kFreeableId, kFreeableId});
  c[0]->SetAutoFree(1);
  c[2]->SetAutoFree(1);
  exports.KavroSetDllSafe(0);
  exports.KavroDllFreeMap();
  EXPECT_EQ(Journal(), (Strings{"GetAutoFree A", "Release(0) A", "GetAutoFree B", "GetAutoFree C",
                                "Release(0) C"}));
  for (IComponent* component : c) EXPECT_EQ(isRecorded(component), 1);
  exports.KavroSetDllSafe(1);
  ReleaseAll(c);
}

TEST_F(FreeMapTest, ComponentIgnoringNonForcedReleaseIsAskedOncePerPass) {
  const auto c = CreateAscending({kForcedOnlyId, kFreeableId});
  c[0]->SetAutoFree(1);
  c[1]->SetAutoFree(1);
  exports.KavroDllFreeMap();
  EXPECT_EQ(Journal(), (Strings{"GetAutoFree A", "Release(0) A", "GetAutoFree B", "Release(0) B",
                                "FinalRelease B", "destroyed B", "GetAutoFree A", "Release(0) A"}));
  EXPECT_EQ(isRecorded(c[0]), 1);
  EXPECT_EQ(factory.Journal(), Strings());
  ReleaseAll(c);
}

struct IdleObservation {
  decltype(&ProbeTakeModuleLock) takeModuleLock = nullptr;
  int calls = 0;
  DWORD thread = 0;
  bool otherThreadGotIn = true;
  std::unique_ptr<LockTaker> taker;
};

// From inside the notice: which thread sends it, and whether another thread can take
// the module lock meanwhile (it waits for the lock, and gets in once the scan is over).
void ObserveIdle(void* context) {
  auto* observation = static_cast<IdleObservation*>(context);
  ++observation->calls;
  observation->thread = GetCurrentThreadId();
  observation->taker.reset(new LockTaker(observation->takeModuleLock));
  observation->otherThreadGotIn = observation->taker->EnteredWithin(std::chrono::milliseconds(100));
}

TEST_F(FreeMapTest, ScanThatEmptiesTheRegistrySendsOneNoticeUnderTheLockAndLeavesIt) {
  IdleObservation observation;
  observation.takeModuleLock = takeModuleLock;
  factory.SetIdleCallback(ObserveIdle, &observation);
  const auto c = CreateAscending({kFreeableId, kFreeableId});
  c[0]->SetAutoFree(1);
  c[1]->SetAutoFree(-1);  // any non-zero value counts
  exports.KavroDllFreeMap();
  EXPECT_EQ(Journal(), (Strings{"GetAutoFree A", "Release(0) A", "FinalRelease A", "destroyed A",
                                "GetAutoFree B", "Release(0) B", "FinalRelease B", "destroyed B"}));
  EXPECT_EQ(observation.calls, 1);
  EXPECT_EQ(observation.thread, GetCurrentThreadId());
  EXPECT_FALSE(observation.otherThreadGotIn);
  ASSERT_NE(observation.taker, nullptr);
  EXPECT_TRUE(observation.taker->EnteredWithin(std::chrono::seconds(30)));
  observation.taker.reset();
  EXPECT_EQ(factory.Journal(), IdleNotice(true));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);

  clearJournal();
  exports.KavroDllFreeMap();  // an empty registry: nothing is asked, nothing is sent
  EXPECT_EQ(Journal(), Strings());
  EXPECT_EQ(factory.Journal(), IdleNotice(true));
  EXPECT_EQ(observation.calls, 1);
  factory.SetIdleCallback(nullptr, nullptr);
}

}  // namespace
}  // namespace kavro_test
