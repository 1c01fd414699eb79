// The release protocol of the implementation template, seen through the real loader.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "component_fixture.h"

namespace kavro_test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(ComponentModuleTest, ReleaseThatMustDoNothingLeavesTheComponentAsItWas) {
  struct Case {
    int32_t dllSafe;
    int force;
  };
  const Case cases[] = {{0, 1}, {0, 0}, {1, 0}};
  IComponent* const probe = Create(kProbeId, "P");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dll-safe " << c.dllSafe << ", force " << c.force);
    exports.KavroSetDllSafe(c.dllSafe);
    probe->Release(c.force);
    EXPECT_EQ(Journal(), Strings());
    EXPECT_EQ(isRecorded(probe), 1);
    EXPECT_EQ(probe->GetComponentID(), kProbeId);
  }
  exports.KavroSetDllSafe(7);  // any non-zero value counts as on
  probe->Release(1);
  EXPECT_EQ(Journal(), (Strings{"FinalRelease P", "destroyed P"}));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
}

TEST_F(ComponentModuleTest, HeldComponentRunsFinalReleaseOnceAndGoesWhenLetGo) {
  IComponent* const probe = Create(kProbeId, "P");
  holdAlive(probe, 1);
  probe->Release(1);
  probe->Release(1);
  EXPECT_EQ(Journal(), Strings{"FinalRelease P"});
  EXPECT_EQ(isRecorded(probe), 1);
  EXPECT_EQ(factory.Journal(), Strings());

  holdAlive(probe, 0);
  probe->Release(0);  // still only a forced release ends it
  EXPECT_EQ(isRecorded(probe), 1);
  probe->Release(1);
  EXPECT_EQ(Journal(), (Strings{"FinalRelease P", "destroyed P"}));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  EXPECT_EQ(factory.Journal(), IdleNotice(true));
  EXPECT_EQ(capture.BreakCount(), 0);
}

// Release deletes the map's children, lowest key first, after FinalRelease; the list's
// go with the object, front to back. Null entries are skipped.
TEST_F(ComponentModuleTest, ReleaseDeletesMapChildrenThenDestructionDeletesListChildren) {
  IComponent* const probe = Create(kProbeId, "P");
  EXPECT_EQ(adoptMapChild(probe, 12, "M12"), 1);
  EXPECT_EQ(adoptMapChild(probe, -3, "M-3"), 1);
  EXPECT_EQ(adoptMapChild(probe, 5, "M5"), 1);
  EXPECT_EQ(adoptMapChild(probe, 5, "taken"), 0);  // the key is taken: the caller keeps it
  EXPECT_EQ(adoptListChild(probe, "L1"), 1);
  EXPECT_EQ(adoptListChild(probe, "L2"), 1);
  addNullChildren(probe);
  EXPECT_EQ(adoptListChild(probe, "L3"), 1);
  clearJournal();

  probe->Release(1);
  EXPECT_EQ(Journal(),
            (Strings{"FinalRelease P", "delete child M-3", "delete child M5", "delete child M12",
                     "destroyed P", "delete child L1", "delete child L2", "delete child L3"}));
  EXPECT_EQ(capture.BreakCount(), 0);
}

// A deletion that bypasses Release breaks into the debugger and still completes, list
// children first; so does one while the object is held.
TEST_F(ComponentModuleTest, DeletionOutsideReleaseBreaksIntoTheDebugger) {
  IComponent* const live = Create(kProbeId, "live");
  adoptMapChild(live, 2, "M2");
  adoptMapChild(live, 1, "M1");
  adoptListChild(live, "L1");
  adoptListChild(live, "L2");
  clearJournal();
  deleteDirectly(live);
  EXPECT_EQ(capture.BreakCount(), 1);
  EXPECT_EQ(Journal(), (Strings{"destroyed live", "delete child L1", "delete child L2",
                                "delete child M1", "delete child M2"}));
  unregister(live, 0);  // drop the record the careless deletion left

  IComponent* const held = Create(kProbeId, "held");
  holdAlive(held, 1);
  held->Release(1);
  clearJournal();
  capture.Clear();
  deleteDirectly(held);
  EXPECT_EQ(capture.BreakCount(), 1);
  EXPECT_EQ(Journal(), Strings{"destroyed held"});
  unregister(held, 0);
}

// Some other exception unwinding on the thread is no excuse: the careless deletion
// still breaks into the debugger.
TEST_F(ComponentModuleTest, DeletionWhileAnotherExceptionUnwindsStillBreaks) {
  IComponent* const live = Create(kProbeId, "live");
  deleteDirectlyWhileUnwinding(live);
  EXPECT_EQ(capture.BreakCount(), 1);
  EXPECT_EQ(Journal(), Strings{"destroyed live"});
  unregister(live, 0);
}

// A creator that catches its class's failed construction returns null; the partly
// built object goes without a debugger break.
TEST_F(ComponentModuleTest, FailedConstructionGoesWithoutABreak) {
  EXPECT_EQ(exports.CreateComponent(kUnbuildableId, 0), nullptr);
  EXPECT_EQ(capture.BreakCount(), 0);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
}

TEST_F(ComponentModuleTest, FinalReleaseThatThrowsLeavesTheComponentAliveAndPending) {
  IComponent* const probe = Create(kProbeId, "P");
  throwInFinalRelease(probe, 1);
  probe->Release(1);
  EXPECT_EQ(Journal(), Strings{"FinalRelease P"});
  EXPECT_EQ(isRecorded(probe), 1);

  throwInFinalRelease(probe, 0);
  probe->Release(1);
  EXPECT_EQ(Journal(), (Strings{"FinalRelease P", "FinalRelease P", "destroyed P"}));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  EXPECT_EQ(capture.BreakCount(), 0);
}

struct RacingCreation {
  Kavro::CreateComponentFn create = nullptr;
  std::atomic<IComponent*> created{nullptr};
  std::atomic<bool> done{false};
  std::thread thread;
};

// Runs on the releasing thread right after the memory is freed: another thread asks for
// a component of the same class, which gets the freed address, and is given the time to
// record it unless the release keeps it waiting.
void CreateFromAnotherThread(void* context) {
  auto* race = static_cast<RacingCreation*>(context);
  race->thread = std::thread([race] {
    race->created.store(race->create(kFreeableId, 0));
    race->done.store(true);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!race->done.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(ComponentModuleTest, ComponentCreatedAtTheAddressOfOneBeingReleasedKeepsItsRecord) {
  IComponent* const released = Create(kFreeableId, "released");
  RacingCreation race;
  race.create = exports.CreateComponent;
  setHookAfterFree(CreateFromAnotherThread, &race);
  released->Release(1);
  race.thread.join();
  IComponent* const created = race.created.load();
  ASSERT_EQ(created, released);  // the same address, handed out again
  EXPECT_EQ(isRecorded(created), 1);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);
  created->Release(1);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
}

void ForceRelease(void* component) { static_cast<IComponent*>(component)->Release(1); }

// The shared instance is handed out by its creator and destroyed by a release on
// another path before the creation records it: the creation finds it gone, and records
// and hands out the fresh instance that the creator builds when asked again.
TEST_F(ComponentModuleTest, CreationHandedASharedInstanceThatIsThenDestroyedGetsAFreshOne) {
  IComponent* const first = Create(kSharedId, "first");
  setSharedCreatorHook(ForceRelease, first);
  IComponent* const handedOut = exports.CreateComponent(kSharedId, 0);
  EXPECT_EQ(Journal(), (Strings{"FinalRelease first", "destroyed first"}));
  ASSERT_NE(currentShared(), nullptr);
  ASSERT_EQ(handedOut, currentShared());
  EXPECT_EQ(isRecorded(handedOut), 1);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);
  handedOut->Release(1);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  EXPECT_EQ(capture.Texts(), Strings());
}

}  // namespace
}  // namespace kavro_test
