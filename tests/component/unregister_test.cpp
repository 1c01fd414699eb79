// The module shell's side of a release: dropping the record, and the idle notice to
// the factory component when the registry has become empty.
#include <string>
#include <vector>

#include "component_fixture.h"

namespace kavro_test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(ComponentModuleTest, ReleasingTheLastComponentSendsOneIdleNoticeWithTheModuleHandle) {
  EXPECT_EQ(moduleInstance(), module.handle());
  IComponent* const first = Create(kProbeId, "first");
  IComponent* const second = Create(kProbeId, "second");

  first->Release(1);
  EXPECT_EQ(factory.Journal(), Strings());
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 0);

  second->Release(1);
  EXPECT_EQ(factory.Journal(), IdleNotice(true));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);

  IComponent* const third = Create(kProbeId, "third");
  factory.ClearJournal();
  third->Release(1);
  EXPECT_EQ(factory.Journal(), IdleNotice(false));
  EXPECT_EQ(capture.Texts(), Strings());
}

// The factory component's own class must not report its module idle.
TEST_F(ComponentModuleTest, ReleasingAFactoryClassComponentSendsNoNotice) {
  IComponent* const component = Create(kFactoryLikeId, "F");
  component->Release(1);
  EXPECT_EQ(Journal(), (Strings{"FinalRelease F", "destroyed F"}));
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  EXPECT_EQ(factory.Journal(), Strings());
}

// Dropping the record without notice, then releasing the component: it is deleted all
// the same, and its missing record is reported before the notice follows.
TEST_F(ComponentModuleTest, UnregisterWithoutNotifyThenReleaseReportsTheMissingRecord) {
  IComponent* const component = Create(kProbeId, "P");
  unregister(component, 0);
  EXPECT_EQ(exports.KavroDllCanUnloadNow(), 1);
  EXPECT_EQ(factory.Journal(), Strings());
  EXPECT_EQ(capture.Texts(), Strings());

  const std::string address = Kavro::FormatAddress(component, Kavro::HexCase::kUpper).digits;
  component->Release(1);
  EXPECT_EQ(Journal(), (Strings{"FinalRelease P", "destroyed P"}));
  EXPECT_EQ(capture.Texts(), (Strings{"Kavro[Error]: To remove a component not exist\n",
                                      "Kavro[Error]: IComponent* = 0x" + address + "\n"}));
  EXPECT_EQ(factory.Journal(), IdleNotice(true));
}

TEST_F(ComponentModuleTest, UnregisteringAnAddressWithoutRecordReportsIt) {
  // Never dereferenced: the address serves only as a key and in the message.
  IComponent* const stranger = reinterpret_cast<IComponent*>(static_cast<uintptr_t>(0x0BADF00D));
  const std::string message = std::string("Kavro[Error]: IComponent* = 0x") +
                              (sizeof(void*) == 4 ? "0BADF00D" : "000000000BADF00D") + "\n";
  const Strings reported{"Kavro[Error]: To remove a component not exist\n", message};

  IComponent* const live = Create(kProbeId, "P");
  unregister(stranger, 1);
  EXPECT_EQ(capture.Texts(), reported);
  EXPECT_EQ(factory.Journal(), Strings());  // the registry still holds one
  EXPECT_EQ(isRecorded(live), 1);

  live->Release(1);
  factory.ClearJournal();
  capture.Clear();
  unregister(stranger, 1);
  EXPECT_EQ(capture.Texts(), reported);
  EXPECT_EQ(factory.Journal(), IdleNotice(false));

  factory.ClearJournal();
  capture.Clear();
  unregister(stranger, 0);
  EXPECT_EQ(capture.Texts(), reported);
  EXPECT_EQ(factory.Journal(), Strings());
}

}  // namespace
}  // namespace kavro_test
