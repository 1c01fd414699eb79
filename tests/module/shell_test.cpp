/*
 * Drives a loaded component module through its exports and probes, and compares return values,
 * unload state and captured debug text with exact expectations. Every test has its own fixture and
 * with it its own load of the module, which matters because some tests fill the class table or
 * leave components recorded. Tests of the leak report unload the module themselves, since the
 * report must be captured before the checks run. The ids and the number of classes expected here
 * mirror those the test module registers, so the two must change together.
 */
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include "context/debug_message.h"
#include "shell_fixture.h"

namespace kavro_test {
namespace {

using Kavro::FormatAddress;
using Kavro::HexCase;
using Kavro::IComponent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kSharedId = 10;
constexpr uint32_t kNullId = 11;
constexpr uint32_t kTwiceId = 12;
constexpr uint32_t kPoolId = 13;
// Four ids make five entries, because id 12 is registered with two creators.
constexpr uint32_t kRegisteredAtLoad = 5;  // 10, 11, 12, 12, 13

const char kSeparator[] =
    "Kavro[Error]:=================================================================\n";

// The line the leak report must contain for one record. Component 10 with creator 0x20 gives
// "ComponentID:0x0000000a CreatorID:0x00000020", followed by the address in lower case.
std::string RecordLine(uint32_t componentId, uint32_t creatorId, const IComponent* component) {
  char line[256];
  std::snprintf(line, sizeof line,
                "Kavro[Error]:ComponentID:0x%08x CreatorID:0x%08x Pointer:0x%s\n", componentId,
                creatorId, FormatAddress(component, HexCase::kLower).digits);
  return line;
}

TEST_F(ShellTest, LoadedModuleIsSafeLockedAndSilent) {
  EXPECT_EQ(Probe<int32_t (*)()>("ProbeDllSafeFlag")(), 1);
  EXPECT_EQ(Probe<int32_t (*)()>("ProbeLockInitialised")(), 1);
  EXPECT_EQ(Probe<uint32_t (*)()>("ProbeFactoryComponentId")(), 361u);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  EXPECT_THAT(capture.Texts(), IsEmpty());
}

TEST_F(ShellTest, RegistryPathIsStoredWholeOrEmptied) {
  const auto registryPath = Probe<const char* (*)()>("ProbeRegistryPath");
  // The longest path that is kept; one character more empties the path instead of cutting it. The
  // 260-character and null calls each follow a stored path, so an empty result shows that the old
  // one was cleared.
  const std::string longest(259, 'a');
  EXPECT_EQ(exports.SetDLLRegistry(longest.c_str()), 0);
  EXPECT_EQ(registryPath(), longest);
  EXPECT_EQ(exports.SetDLLRegistry(std::string(260, 'b').c_str()), 0);
  EXPECT_STREQ(registryPath(), "");
  EXPECT_EQ(exports.SetDLLRegistry("conf\\app.ini"), 0);
  EXPECT_STREQ(registryPath(), "conf\\app.ini");
  EXPECT_EQ(exports.SetDLLRegistry(nullptr), 0);
  EXPECT_STREQ(registryPath(), "");
  EXPECT_EQ(exports.SetDLLRegistry(""), 0);
  EXPECT_STREQ(registryPath(), "");
  EXPECT_THAT(capture.Texts(), IsEmpty());
}

TEST_F(ShellTest, SettersReturnWhatTheyStore) {
  const HMODULE handle = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(exports.SetFactoryHandle(handle), handle);
  EXPECT_EQ(exports.SetFactoryHandle(nullptr), nullptr);
  const auto dllSafe = Probe<int32_t (*)()>("ProbeDllSafeFlag");
  // A value other than 0 and 1 shows that the flag is stored as given.
  EXPECT_EQ(exports.KavroSetDllSafe(7), 7);
  EXPECT_EQ(dllSafe(), 7);
  EXPECT_EQ(exports.KavroSetDllSafe(0), 0);
  EXPECT_EQ(dllSafe(), 0);
}

TEST_F(ShellTest, DebugMessageIsCutAfter1023Characters) {
  const std::string text(1500, 'x');
  Probe<void (*)(const char*)>("ProbeOutputDebugMessage")(text.c_str());
  EXPECT_THAT(capture.Texts(), ElementsAre(std::string(1023, 'x')));
}

// The result is the total number of entries whatever room the caller offers, so a caller can ask
// with a null buffer first and then pass one of the right size.
TEST_F(ShellTest, ComponentIdsAreListedInRegistrationOrder) {
  EXPECT_EQ(exports.GetComponentIDs(nullptr, 0), kRegisteredAtLoad);
  EXPECT_EQ(exports.GetComponentIDs(nullptr, 4), kRegisteredAtLoad);
  std::vector<uint32_t> ids(8, 0);
  EXPECT_EQ(exports.GetComponentIDs(ids.data(), 8), kRegisteredAtLoad);
  EXPECT_THAT(ids, ElementsAre(kSharedId, kNullId, kTwiceId, kTwiceId, kPoolId, 0, 0, 0));
  std::vector<uint32_t> untouched(2, 0);
  // A negative count must be taken as no room, not as a huge unsigned one; the buffer checked
  // below has only two elements.
  EXPECT_EQ(exports.GetComponentIDs(untouched.data(), -1), kRegisteredAtLoad);
  EXPECT_EQ(exports.GetComponentIDs(untouched.data(), 0), kRegisteredAtLoad);
  EXPECT_THAT(untouched, ElementsAre(0u, 0u));
  EXPECT_EQ(exports.GetComponentIDs(untouched.data(), 2), kRegisteredAtLoad);
  EXPECT_THAT(untouched, ElementsAre(kSharedId, kNullId));
}

TEST_F(ShellTest, RegistrationIgnoresZeroIdNullCreatorAndAFullTable) {
  const auto registerClasses = Probe<void (*)(uint32_t, int32_t, int32_t)>("ProbeRegisterClasses");
  registerClasses(0, 1, 0);
  registerClasses(20, 1, 1);
  EXPECT_EQ(exports.GetComponentIDs(nullptr, 0), kRegisteredAtLoad);
  // With 5 entries present, 507 more fill the table to its 512.
  registerClasses(21, 512 - kRegisteredAtLoad, 0);
  EXPECT_EQ(exports.GetComponentIDs(nullptr, 0), 512u);
  registerClasses(22, 1, 0);
  EXPECT_EQ(exports.GetComponentIDs(nullptr, 0), 512u);
  // One element more than the table holds, so that a zero left in the last one shows the list ends
  // at 512 entries.
  std::vector<uint32_t> ids(513, 0);
  exports.GetComponentIDs(ids.data(), 513);
  EXPECT_EQ(ids[511], 21u);
  EXPECT_EQ(ids[512], 0u);
  EXPECT_EQ(exports.CreateComponent(22, 0), nullptr);
}

TEST_F(ShellTest, AnIdRegisteredTwiceFindsItsFirstCreator) {
  const auto throughFoundCreator =
      Probe<IComponent* (*)(uint32_t)>("ProbeCreateThroughFoundCreator");
  // The two creators for this id hand out different objects, so the address tells which creator
  // was found.
  const IComponent* first = Probe<IComponent* (*)()>("ProbeTwiceFirst")();
  EXPECT_EQ(throughFoundCreator(kTwiceId), first);
  EXPECT_EQ(exports.CreateComponent(kTwiceId, 0), first);
  EXPECT_EQ(throughFoundCreator(99), nullptr);
}

struct FailedCreation {
  uint32_t componentId;
  uint32_t creatorId;
  std::vector<std::string> messages;
};

TEST_F(ShellTest, FailedCreationsReportAndRecordNothing) {
  // The case with all bits set fixes how the ids are printed: the component id as signed, -1, and
  // the creator id as unsigned, 4294967295.
  const FailedCreation cases[] = {
      {5,
       1,
       {"Kavro[Error]: Can't find the factory method of Component\n",
        "Kavro[Error]: ComponentID=5 CreatorID=1"}},
      {0xFFFFFFFFu,
       0xFFFFFFFFu,
       {"Kavro[Error]: Can't find the factory method of Component\n",
        "Kavro[Error]: ComponentID=-1 CreatorID=4294967295"}},
      {kNullId,
       2,
       {"Kavro[Error]:CreateComponent method return NULL.\n",
        "Kavro[Error]: ComponentID=11 CreatorID=2"}},
  };
  for (const FailedCreation& failed : cases) {
    capture.Clear();
    EXPECT_EQ(exports.CreateComponent(failed.componentId, failed.creatorId), nullptr);
    EXPECT_EQ(capture.Texts(), failed.messages) << "component " << failed.componentId;
    // A result of 1 means that no component is recorded, so the failed call left nothing behind.
    EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  }
}

// The second call returns the same address, so it must update the existing record; the report then
// counts one component and names creator 0x20, not 0x10.
TEST_F(ShellTest, ASharedInstanceKeepsOneRecordWithTheLatestCreator) {
  IComponent* first = exports.CreateComponent(kSharedId, 0x10);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(exports.CreateComponent(kSharedId, 0x20), first);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);
  EXPECT_THAT(capture.Texts(), IsEmpty());
  module.Unload();
  // The component went with the module, so from here its pointer serves only as an address to
  // print.
  EXPECT_THAT(capture.Texts(),
              ElementsAre(kSeparator, "Kavro[Error]:Found leak Kavro components. Count:1\n",
                          RecordLine(kSharedId, 0x20, first), kSeparator));
}

TEST_F(ShellTest, LeakReportListsComponentsByAscendingAddress) {
  const auto member = Probe<IComponent* (*)(int32_t)>("ProbePoolMember");
  // The pool is an array, so its members lie at ascending addresses.
  const IComponent* const low = member(0);
  const IComponent* const middle = member(1);
  const IComponent* const high = member(2);
  // Creation runs high, low, middle with creators 7, 8 and 9, while the report must list creators
  // 8, 9, 7. The expected order thus differs from both the creation order and the order of creator
  // ids.
  Probe<void (*)(int32_t, int32_t, int32_t)>("ProbeSetPoolOrder")(2, 0, 1);
  EXPECT_EQ(exports.CreateComponent(kPoolId, 7), high);
  EXPECT_EQ(exports.CreateComponent(kPoolId, 8), low);
  EXPECT_EQ(exports.CreateComponent(kPoolId, 9), middle);
  module.Unload();
  EXPECT_THAT(capture.Texts(),
              ElementsAre(kSeparator, "Kavro[Error]:Found leak Kavro components. Count:3\n",
                          RecordLine(kPoolId, 8, low), RecordLine(kPoolId, 9, middle),
                          RecordLine(kPoolId, 7, high), kSeparator));
}

// The classes registered at load do not count as leaks; only created components do.
TEST_F(ShellTest, UnloadWithoutComponentsIsSilent) {
  module.Unload();
  EXPECT_THAT(capture.Texts(), IsEmpty());
}

TEST_F(ShellTest, TheOwnerReentersTheModuleLock) {
  bool ranInside = false;
  // A lambda without captures converts to the plain function pointer the probe takes, so the flag
  // travels through the context argument.
  Probe<void (*)(void (*)(void*), void*)>("ProbeWithModuleLockTwice")(
      [](void* context) { *static_cast<bool*>(context) = true; }, &ranInside);
  EXPECT_TRUE(ranInside);
  // Left as often as entered: another thread takes the lock at once.
  auto other =
      std::async(std::launch::async, [this] { return exports.GetComponentIDs(nullptr, 0); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(other.get(), kRegisteredAtLoad);
}

}  // namespace
}  // namespace kavro_test
