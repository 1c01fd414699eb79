// The primary table of classes on the implementation template, called slot by slot as
// a host compiled elsewhere calls it, and the registry-path query.
#include <cstring>
#include <string>
#include <vector>

#include "component_fixture.h"

namespace kavro_test {
namespace {

using Strings = std::vector<std::string>;

// An IHoardex class: its own operations in slots 8 and 9, then FinalRelease and
// GetRegistryPath; class constant 5, forced releases only.
TEST_F(ComponentModuleTest, HoardexClassSlotsFollowTheBinaryInterface) {
  IComponent* const component = Create(kSlotProbeId, "H");
  void* const object = component;
  EXPECT_EQ(CallSlot<uint32_t>(object, 0), kSlotProbeId);
  EXPECT_EQ(CallSlot<int32_t>(object, 1), 5);
  EXPECT_EQ(CallSlot<int32_t>(object, 3), 0);
  for (int value : {7, -2, 0x7fffffff, 0}) {
    CallSlot<void>(object, 4, value);
    CallSlot<void>(object, 5);
    CallSlot<void>(object, 6);
    CallSlot<void>(object, 7);
    EXPECT_EQ(CallSlot<int32_t>(object, 3), value);
  }
  void* const block = CallSlot<void*>(object, 8, uint32_t{9}, uint32_t{16});
  EXPECT_EQ(CallSlot<int32_t>(object, 9, block), 1);
  CallSlot<void>(object, 10);
  char path[8] = "unset";
  CallSlot<void>(object, 11, static_cast<const char*>("own.ini"), path, int{sizeof path});
  EXPECT_STREQ(path, "own.ini");
  EXPECT_EQ(Journal(), (Strings{"Alloc 9 16", "Free", "FinalRelease H"}));

  CallSlot<void>(object, 2, 0);  // ignored: forced releases only
  EXPECT_EQ(isRecorded(component), 1);
  CallSlot<void>(object, 2, 1);
  EXPECT_EQ(Journal(),
            (Strings{"Alloc 9 16", "Free", "FinalRelease H", "FinalRelease H", "destroyed H"}));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
}

// On a class of plain IComponent the two template operations follow slot 7 directly.
TEST_F(ComponentModuleTest, ComponentClassSlotsEndWithFinalReleaseAndRegistryPath) {
  IComponent* const component = Create(kProbeId, "P");
  void* const object = component;
  EXPECT_EQ(CallSlot<uint32_t>(object, 0), kProbeId);
  EXPECT_EQ(CallSlot<int32_t>(object, 1), 1);
  CallSlot<void>(object, 8);
  EXPECT_EQ(Journal(), Strings{"FinalRelease P"});
  char path[8] = "unset";
  CallSlot<void>(object, 9, static_cast<const char*>("own.ini"), path, int{sizeof path});
  EXPECT_STREQ(path, "own.ini");
  component->Release(1);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
}

TEST_F(ComponentModuleTest, RegistryPathQueryCopiesWholePathsOnly) {
  const std::string longest(259, 'r');
  const std::string thousand(1000, 'p');
  struct Case {
    const char* registry;  // given to SetDLLRegistry (null empties it)
    const char* preferred;
    int bufferSize;
    const char* expected;  // null: the buffer is left untouched
  };
  const Case cases[] = {
      {nullptr, nullptr, 260, ""},
      {nullptr, "", 260, ""},
      {"C:\\kavro\\app.ini", nullptr, 260, "C:\\kavro\\app.ini"},
      {"C:\\kavro\\app.ini", "", 260, "C:\\kavro\\app.ini"},
      {"C:\\kavro\\app.ini", "D:\\own.ini", 260, "D:\\own.ini"},
      {nullptr, "D:\\own.ini", 11, "D:\\own.ini"},
      {nullptr, "D:\\own.ini", 10, ""},
      {longest.c_str(), nullptr, 260, longest.c_str()},
      {longest.c_str(), nullptr, 259, ""},
      {nullptr, thousand.c_str(), 1001, thousand.c_str()},
      {nullptr, thousand.c_str(), 1000, ""},
      {"C:\\kavro\\app.ini", nullptr, 0, nullptr},
      {"C:\\kavro\\app.ini", "D:\\own.ini", -1, nullptr},
  };
  IComponent* const component = Create(kSlotProbeId, "H");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.registry ? c.registry : "(null)") << " / "
                 << (c.preferred ? c.preferred : "(null)") << " / " << c.bufferSize);
    exports.SetDLLRegistry(c.registry);
    std::vector<char> buffer(1100, 'x');
    CallSlot<void>(component, 11, c.preferred, buffer.data(), c.bufferSize);
    const std::string untouched(1100, 'x');
    if (c.expected == nullptr) {
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()), untouched);
    } else {
      EXPECT_STREQ(buffer.data(), c.expected);
      EXPECT_EQ(std::string(buffer.begin() + std::strlen(c.expected) + 1, buffer.end()),
                untouched.substr(std::strlen(c.expected) + 1));
    }
  }
  // A null buffer gets nothing, whatever size comes with it.
  CallSlot<void>(component, 11, static_cast<const char*>("D:\\own.ini"),
                 static_cast<char*>(nullptr), 260);
  component->Release(1);
  EXPECT_EQ(Journal(), (Strings{"FinalRelease H", "destroyed H"}));
}

}  // namespace
}  // namespace kavro_test
