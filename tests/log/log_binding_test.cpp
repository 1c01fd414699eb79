// Binding: what a helper asks of the factory component while it is built, and what it
// keeps of the answer.
#include "log_fixture.h"

namespace kavro_test {
namespace {

using Journal = std::vector<std::string>;

// The flags are parameters because the factory can set them without handing over a record; the
// other fields must then still hold what an unbound helper starts with.
void ExpectDefaults(const HelperImage& image, int32_t debugFlag, int32_t fileFlag) {
  EXPECT_EQ(image.debugOutputFlag, debugFlag);
  EXPECT_EQ(image.fileOutputFlag, fileFlag);
  EXPECT_EQ(image.logFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(image.logLock, nullptr);
  EXPECT_EQ(image.sizeLimit, Kavro::kDefaultLogSizeLimit);
  EXPECT_EQ(image.firstText[0], '\0');
  EXPECT_EQ(image.secondText[0], '\0');
}

// Construction alone makes the two calls, and BindLog on a living helper makes them again with the
// id it is given, here 9 in place of 12.
TEST_F(LogTest, EachHelperBindsOnceWithItsModuleIdAndNothingElseIsCalled) {
  CreateFirst();
  EXPECT_EQ(factory->Journal(), (Journal{"CreateComponent(361,0)", "factory.BindLogClient(,3)"}));
  factory->ClearJournal();
  LogProbe* second = CreateSecond();
  EXPECT_EQ(factory->Journal(), (Journal{"CreateComponent(361,0)", "factory.BindLogClient(,12)"}));
  factory->ClearJournal();
  BindLog(second, 9);
  EXPECT_EQ(factory->Journal(), (Journal{"CreateComponent(361,0)", "factory.BindLogClient(,9)"}));
  EXPECT_TRUE(capture.Texts().empty());
}

// The handle and the lock are only compared here and nothing is logged, so neither has to be
// usable.
TEST_F(LogTest, TheRecordIsCopiedAndTheFlagWordsAreWhereTheFactoryWroteThem) {
  CRITICAL_SECTION lock;
  const HANDLE file = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x1234));
  factory->SetLogBinding(5, 6, 1, &lock, file, 100);
  const HelperImage bound = Image(CreateFirst());
  EXPECT_EQ(bound.debugOutputFlag, 5);
  EXPECT_EQ(bound.fileOutputFlag, 6);
  EXPECT_EQ(bound.logFile, file);
  EXPECT_EQ(bound.logLock, &lock);
  EXPECT_EQ(bound.sizeLimit, 100u);

  // With the third argument 0 the factory still writes the two flags but gives no record, so the
  // file, lock and limit passed here must not show up in the helper.
  factory->SetLogBinding(1, 1, 0, &lock, file, 100);
  ExpectDefaults(Image(CreateFirst()), 1, 1);
}

// The file flag is 1 as well, yet without a file handle no line is written and no number is used
// up.
TEST_F(LogTest, WithoutARecordTheMessageReachesOnlyTheDebuggerOutput) {
  factory->SetLogBinding(1, 1, 0, nullptr, INVALID_HANDLE_VALUE, 0);
  LogProbe* probe = CreateFirst();
  Log(probe, "no file");
  EXPECT_EQ(capture.Texts(), (Journal{MessageText(kFirstModuleId, "no file")}));
  EXPECT_EQ(LineCounter(), 0);
  EXPECT_EQ(BytesWritten(), 0u);
}

// The process id cache goes from -1 to the real id when the first helper is built, even though
// that helper finds no factory.
TEST_F(LogLoadOrderTest, AHelperBuiltBeforeTheFactoryModuleIsLoadedStaysSilentForLife) {
  LoadLogModule();
  EXPECT_EQ(ProcessIdCache(), -1);
  LogProbe* probe = CreateFirst();
  EXPECT_EQ(ProcessIdCache(), static_cast<int32_t>(GetCurrentProcessId()));
  ExpectDefaults(Image(probe), 0, 0);

  // The factory is now present and its flags are set, but logging does not repeat the lookup: the
  // journal stays empty.
  LoadFactoryModule("Quorvel.dll");
  factory->SetBoundFlags(1, 1);
  Log(probe, "unheard");
  EXPECT_TRUE(capture.Texts().empty());
  EXPECT_TRUE(factory->Journal().empty());
  EXPECT_EQ(LineCounter(), 0);
  ExpectDefaults(Image(probe), 0, 0);
}

// A full record is on offer in both cases, so the defaults show that the failed lookup ended the
// binding before it was fetched.
TEST_F(LogLoadOrderTest, AFailedLookupIsReportedOnceAndLeavesTheHelperUnbound) {
  struct Case {
    const char* factoryModule;
    int32_t createReturnsNull;
    const char* message;
  };
  const Case cases[] = {
      {"noexport\\Quorvel.dll", 0,
       "Can't find CreateComponent() in Quorvel.dll or Quorvel.dll is missed\n"},
      {"Quorvel.dll", 1, "Invoke CreateComponent() in Quorvel.dll return null.\n"},
  };
  LoadLogModule();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factoryModule);
    LoadFactoryModule(JoinPath(ExecutableDirectory(), c.factoryModule));
    factory->SetCreateReturnsNull(c.createReturnsNull);
    factory->SetLogBinding(1, 1, 1, nullptr, INVALID_HANDLE_VALUE, 0);
    // Cleared before the helper is built, so the one message expected below comes from
    // construction, and the later Log adds none.
    capture.Clear();
    LogProbe* probe = CreateFirst();
    factory->SetBoundFlags(1, 1);
    Log(probe, "unheard");
    EXPECT_EQ(capture.Texts(), (Journal{c.message}));
    ExpectDefaults(Image(probe), 0, 0);
    // Both cases use a module named Quorvel.dll, so the first has to go before the second is
    // loaded.
    UnloadFactoryModule();
  }
}

}  // namespace
}  // namespace kavro_test
