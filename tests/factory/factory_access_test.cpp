// The factory access of a real component module (FactoryProbe.dll), reaching the test
// double Quorvel.dll through real profile files and the real loader.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ini_files.h"
#include "probe_fixture.h"
#include "support/quorvel_double_client.h"

namespace kavro_test {
namespace {

// Expected debug output, compared whole, including the newline. A failed load gives kLoadFail
// alone; a missing export or a null from it gives its own text followed by kCreateFail.
const char kLoadFail[] = "[Kavro_Error] Load Quorvel.dll Fail.\n";
const char kNoExport[] = "[Kavro_Error] Can't find CreateComponent().\n";
const char kExportNull[] = "[Kavro_Error] CreateComponent(ComponentId=361) return null.\n";
const char kCreateFail[] = "[Kavro_Error] Create ComponentFactory in Quorvel.dll Fail\n";
// The by-name lookup has its own wording and adds no second message.
const char kByNameNoExport[] =
    "Can't find CreateComponent() in Quorvel.dll or Quorvel.dll is missed\n";
const char kByNameNull[] = "Invoke CreateComponent() in Quorvel.dll return null.\n";

using Texts = std::vector<std::string>;

// Names a parameterised test, and its parameter in messages, after its case.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

class FactoryAccessTest : public ProbeTest {
 protected:
  ScratchDirectory scratch{"access"};

  // Writes app.ini naming `dll` (with place-holders) and makes it the registry path.
  std::string UseConfiguration(const std::string& dll) {
    // The returned path is also the text expected inside the QueryComponent journal entry.
    std::string path = scratch.Write("app.ini", Expand("[361]\nDLL=" + dll + "\n", scratch));
    SetDLLRegistry(path.c_str());
    return path;
  }

  // Loads the double as a host would, before the module needs it; the test keeps that
  // reference for itself.
  HMODULE LoadDouble() {
    const HMODULE module = LoadLibraryA(Expand("%B\\Quorvel.dll", scratch).c_str());
    EXPECT_NE(module, nullptr);
    return module;
  }
};

// Drops the test's own reference to the double, then one more: the double must go with
// the second, so the module under test loaded it exactly once.
void ExpectLoadedOnceBesidesTheTest(HMODULE module) {
  // With one reference from the test and one from the module, the count goes from 2 to 1 to 0. A
  // module that never loaded the double fails the first check, one that loaded it twice fails the
  // second. Call this last: afterwards the double's functions and objects are gone.
  FreeLibrary(module);
  EXPECT_NE(LoadedFactoryModule(), nullptr) << "the module did not load the double";
  FreeLibrary(module);
  EXPECT_EQ(LoadedFactoryModule(), nullptr) << "the module loaded the double more than once";
}

// Each way of naming the factory module, in a process of its own: the cached factory
// component lives as long as the module.
struct Route {
  const char* name;
  std::vector<IniFile> files;
  // May hold place-holders, like the file contents; the test expands it before use.
  std::string registryPath;
  bool handedOver;  // the host loads the double and hands it over with SetFactoryHandle
};

// A path that cannot be loaded. Routes put it where a wrong choice of file would look, so such a
// mistake ends in a null handle instead of passing unnoticed.
const char kMissing[] = "%S\\missing\\Quorvel.dll";

// In the redirection routes app.ini names the missing module, so only the redirected file can
// succeed. RedirectionLoop shows that one redirection is followed: app.ini leads to b.ini, whose
// own redirection back to app.ini would end at the missing path. NotUseDefaultDllPath pairs a good
// relative DLL with a DllPath that leads elsewhere, so it loads only if DllPath is ignored.
// HandedOverWithoutAnyFile has a file, but one whose module is missing, so success must come from
// the handle.
const Route kRoutes[] = {
    {"AbsoluteRegistryPath", {{"app.ini", "[361]\nDLL=%B\\Quorvel.dll\n"}}, "%S\\app.ini", false},
    {"RelativeRegistryPath", {{"app.ini", "[361]\nDLL=%B\\Quorvel.dll\n"}}, "%L\\app.ini", false},
    {"RelativeRedirection",
     {{"app.ini", std::string("[Redirect]\nPath=common.ini\n[361]\nDLL=") + kMissing + "\n"},
      {"common.ini", "[361]\nDLL=%B\\Quorvel.dll\n"}},
     "%S\\app.ini",
     false},
    {"AbsoluteRedirection",
     {{"app.ini", std::string("[Redirect]\nPath=%S\\b.ini\n[361]\nDLL=") + kMissing + "\n"},
      {"b.ini", "[361]\nDLL=%B\\Quorvel.dll\n"}},
     "%S\\app.ini",
     false},
    {"RedirectionLoop",
     {{"app.ini", std::string("[Redirect]\nPath=%S\\b.ini\n[361]\nDLL=") + kMissing + "\n"},
      {"b.ini", "[Redirect]\nPath=%S\\app.ini\n[361]\nDLL=%B\\Quorvel.dll\n"}},
     "%S\\app.ini",
     false},
    {"NotUseDefaultDllPath",
     {{"app.ini",
       "[361]\nDLL=..\\..\\Quorvel.dll\nNotUseDefaultDllPath=1\n[DefaultValue]\nDllPath=%S\\no\n"}},
     "%S\\app.ini",
     false},
    {"AbsoluteDllPath",
     {{"app.ini", "[361]\nDLL=Quorvel.dll\n[DefaultValue]\nDllPath=%B\n"}},
     "%S\\app.ini",
     false},
    {"RelativeDllPath",
     {{"app.ini", "[361]\nDLL=Quorvel.dll\n[DefaultValue]\nDllPath=..\\..\n"}},
     "%S\\app.ini",
     false},
    {"HandedOverWithoutAnyFile",
     {{"app.ini", std::string("[361]\nDLL=") + kMissing + "\n"}},
     "%S\\app.ini",
     true},
};

// Found by gtest through argument-dependent lookup; without it a failure would print the struct's
// raw bytes.
void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

class FactoryRouteTest : public FactoryAccessTest, public ::testing::WithParamInterface<Route> {};

TEST_P(FactoryRouteTest, LoadsTheDoubleAndHandsOutItsClient) {
  const Route& route = GetParam();
  WriteIniFiles(scratch, {}, route.files);
  const std::string registryPath = Expand(route.registryPath, scratch);
  SetDLLRegistry(registryPath.c_str());
  if (route.handedOver) SetFactoryHandle(LoadDouble());
  // Unless the host loaded it, the double must be absent now, or finding it after OpenHandle would
  // prove nothing.
  ASSERT_EQ(route.handedOver, LoadedFactoryModule() != nullptr);

  Kavro::IKavroComponentFactory* const held = OpenHandle(1);

  ASSERT_NE(LoadedFactoryModule(), nullptr);
  EXPECT_EQ(ModuleFileName(LoadedFactoryModule()), Expand("%B\\Quorvel.dll", scratch));
  QuorvelDouble factoryModule(LoadedFactoryModule());
  EXPECT_EQ(held, factoryModule.Client());
  EXPECT_EQ(capture.Texts(), Texts());
}

// gtest needs each generated name to be unique and free of spaces and punctuation, which limits
// what a case's name may hold.
INSTANTIATE_TEST_SUITE_P(Routes, FactoryRouteTest, ::testing::ValuesIn(kRoutes), CaseName<Route>);

struct HandleCase {
  const char* name;
  int kind;
  int isHeld;  // what IsHeldInstance answers
};

void PrintTo(const HandleCase& c, std::ostream* out) { *out << c.name; }

class FactoryHandleTest : public FactoryAccessTest,
                          public ::testing::WithParamInterface<HandleCase> {};

TEST_P(FactoryHandleTest, FirstHandleLoadsAndCreatesOnceLaterOnesOnlyQuery) {
  const HandleCase& c = GetParam();
  const std::string registryPath = UseConfiguration("%B\\Quorvel.dll");
  // Loaded ahead of the module's first need, because the answer of IsHeldInstance must be scripted
  // before OpenHandle asks for it.
  const HMODULE module = LoadDouble();
  QuorvelDouble factoryModule(module);
  factoryModule.SetIsHeldResult(c.isHeld);

  EXPECT_EQ(OpenHandle(c.kind), factoryModule.Client());
  EXPECT_EQ(factoryModule.Journal(), FirstHandleJournal(c.kind, registryPath, c.isHeld));

  // Clears the entries but not the create count, so the count of 1 below covers both handles.
  factoryModule.ClearJournal();
  EXPECT_EQ(OpenHandle(c.kind), factoryModule.Client());
  EXPECT_EQ(factoryModule.Journal(), HandleJournal(c.kind, registryPath, c.isHeld));
  EXPECT_EQ(factoryModule.CreateCount(), 1);
  EXPECT_EQ(capture.Texts(), Texts());
  ExpectLoadedOnceBesidesTheTest(module);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FactoryHandleTest,
                         ::testing::Values(HandleCase{"Kind0", 0, 0},
                                           HandleCase{"Kind1Released", 1, 0},
                                           HandleCase{"Kind1Held", 1, 1},
                                           HandleCase{"Kind1HeldNegative", 1, -1}),
                         CaseName<HandleCase>);

TEST_F(FactoryAccessTest, UnloadableFactoryModuleIsReportedAtEveryHandleUntilTheFileNamesIt) {
  UseConfiguration(kMissing);
  // Each kind of handle tries the load again and reports it once, hence two equal texts.
  EXPECT_EQ(OpenHandle(1), nullptr);
  EXPECT_EQ(OpenHandle(0), nullptr);
  EXPECT_EQ(capture.Texts(), Texts({kLoadFail, kLoadFail}));
  EXPECT_EQ(LoadedFactoryModule(), nullptr);

  // The configuration is read afresh at the next need.
  UseConfiguration("%B\\Quorvel.dll");
  // Leaves only the output of the retry for the last check, which expects none.
  capture.Clear();
  Kavro::IKavroComponentFactory* const held = OpenHandle(1);
  ASSERT_NE(LoadedFactoryModule(), nullptr);
  EXPECT_EQ(held, QuorvelDouble(LoadedFactoryModule()).Client());
  EXPECT_EQ(capture.Texts(), Texts());
}

TEST_F(FactoryAccessTest, NoDefaultConfigurationFileMeansNoFactoryModule) {
  // UseConfiguration is not called, so no registry path is set. Both ways to the factory component
  // fail at the load, with one text each.
  EXPECT_EQ(OpenHandle(1), nullptr);
  EXPECT_EQ(LoadFactoryComponentUnlessCached(), nullptr);
  EXPECT_EQ(capture.Texts(), Texts({kLoadFail, kLoadFail}));
  EXPECT_EQ(LoadedFactoryModule(), nullptr);
}

TEST_F(FactoryAccessTest, FactoryModuleWithoutTheExportIsReportedAtEveryHandle) {
  UseConfiguration("%B\\noexport\\Quorvel.dll");
  EXPECT_EQ(OpenHandle(1), nullptr);
  EXPECT_EQ(OpenHandle(1), nullptr);
  // Two texts for each of the two handles: the failure was not remembered, and the second attempt
  // looked for the export again.
  EXPECT_EQ(capture.Texts(), Texts({kNoExport, kCreateFail, kNoExport, kCreateFail}));
  // The module stays loaded although it proved useless.
  EXPECT_EQ(ModuleFileName(LoadedFactoryModule()), Expand("%B\\noexport\\Quorvel.dll", scratch));
}

TEST_F(FactoryAccessTest, NullFromTheExportIsReportedAndRetriedAtEveryHandle) {
  const std::string registryPath = UseConfiguration("%B\\Quorvel.dll");
  QuorvelDouble factoryModule(LoadDouble());
  factoryModule.SetCreateReturnsNull(1);

  EXPECT_EQ(OpenHandle(1), nullptr);
  EXPECT_EQ(OpenHandle(0), nullptr);
  EXPECT_EQ(capture.Texts(), Texts({kExportNull, kCreateFail, kExportNull, kCreateFail}));
  // No QueryComponent entry: without a factory component there is nothing to ask.
  EXPECT_EQ(factoryModule.Journal(), Texts({"CreateComponent(361,0)", "CreateComponent(361,0)"}));

  factoryModule.SetCreateReturnsNull(0);
  factoryModule.ClearJournal();
  capture.Clear();
  EXPECT_EQ(OpenHandle(1), factoryModule.Client());
  // The failed attempts left nothing cached, so this handle goes through the whole first sequence,
  // creation included.
  EXPECT_EQ(factoryModule.Journal(), FirstHandleJournal(1, registryPath, 0));
  EXPECT_EQ(capture.Texts(), Texts());
}

TEST_F(FactoryAccessTest, NullFromQueryComponentLeavesTheHandleEmptyAndTheCacheFilled) {
  const std::string registryPath = UseConfiguration("%B\\Quorvel.dll");
  QuorvelDouble factoryModule(LoadDouble());
  factoryModule.SetQueryReturnsNull(1);

  EXPECT_EQ(OpenHandle(1), nullptr);
  EXPECT_EQ(OpenHandle(0), nullptr);
  const std::string query = "factory.QueryComponent(361," + registryPath + ")";
  // One creation but two queries: the factory component is kept even though the client came back
  // null, and only the query is repeated.
  EXPECT_EQ(factoryModule.Journal(), Texts({"CreateComponent(361,0)", query, query}));
  EXPECT_EQ(capture.Texts(), Texts());

  factoryModule.SetQueryReturnsNull(0);
  factoryModule.ClearJournal();
  EXPECT_EQ(OpenHandle(1), factoryModule.Client());
  EXPECT_EQ(factoryModule.Journal(), HandleJournal(1, registryPath, 0));
}

TEST_F(FactoryAccessTest, ByNameLookupNeverLoadsAndFindsTheModuleOnceTheHostLoadedIt) {
  UseConfiguration("%B\\Quorvel.dll");
  // Neither the configuration file nor a handed-over module counts for the lookup.
  SetFactoryHandle(probe.handle());
  // The configuration names a loadable double and a module has been handed over, yet the lookup
  // finds nothing and, as the next two checks show, neither loads nor reports anything.
  EXPECT_EQ(FindLoadedFactoryComponent(), nullptr);
  EXPECT_EQ(LoadedFactoryModule(), nullptr);
  EXPECT_EQ(capture.Texts(), Texts());

  LoadedModule host(Expand("%B\\Quorvel.dll", scratch));
  QuorvelDouble factoryModule(host.handle());
  Kavro::IKavroComponentFactory* const found = FindLoadedFactoryComponent();
  ASSERT_NE(found, nullptr);
  // The lookup yields what CreateComponent returned, the factory object; the client would come
  // only from QueryComponent.
  EXPECT_NE(found, factoryModule.Client());
  // Asked afresh every time, and kept nowhere: the cached way creates its own.
  EXPECT_EQ(FindLoadedFactoryComponent(), found);
  // Withdraws the probe's handle, so that the cached way goes by the configuration file.
  SetFactoryHandle(nullptr);
  // Equal pointers although it is a new creation, because the double returns the same object each
  // time.
  EXPECT_EQ(LoadFactoryComponentUnlessCached(), found);
  // Two lookups by name and one cached fill make three creations, with no query among them. The
  // parentheses select the vector constructor that repeats one text.
  EXPECT_EQ(factoryModule.Journal(), Texts(3, "CreateComponent(361,0)"));
  EXPECT_EQ(capture.Texts(), Texts());
}

TEST_F(FactoryAccessTest, ByNameLookupReportsAMissingExport) {
  LoadedModule host(Expand("%B\\noexport\\Quorvel.dll", scratch));
  EXPECT_EQ(FindLoadedFactoryComponent(), nullptr);
  // A single text, without the kCreateFail that the cached way would add.
  EXPECT_EQ(capture.Texts(), Texts({kByNameNoExport}));
}

TEST_F(FactoryAccessTest, ByNameLookupReportsNullFromTheExport) {
  LoadedModule host(Expand("%B\\Quorvel.dll", scratch));
  QuorvelDouble factoryModule(host.handle());
  factoryModule.SetCreateReturnsNull(1);
  EXPECT_EQ(FindLoadedFactoryComponent(), nullptr);
  EXPECT_EQ(capture.Texts(), Texts({kByNameNull}));
  EXPECT_EQ(factoryModule.Journal(), Texts({"CreateComponent(361,0)"}));
}

// Runs body(i) on `count` threads that all start once every one of them is ready.
template <typename Body>
void RunTogether(int count, Body body) {
  std::mutex mutex;
  std::condition_variable ready;
  int waiting = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    // The index is captured by value, since the loop changes it while threads are starting.
    threads.emplace_back([&, i] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        // With a count of 3, the first two threads wait at 1 and 2, and the third makes it 3 and
        // wakes them. The count never falls, so the condition holds for late wakers, and it also
        // filters out spurious wake-ups.
        if (++waiting == count) {
          ready.notify_all();
        } else {
          ready.wait(lock, [&] { return waiting == count; });
        }
      }
      // Outside the lock's scope; inside it the bodies would run one after another and nothing
      // would race.
      body(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

constexpr int kThreads = 16;

TEST_F(FactoryAccessTest, RacingFirstNeedsLoadAndCreateOnce) {
  const std::string registryPath = UseConfiguration("%B\\Quorvel.dll");
  const HMODULE module = LoadDouble();
  QuorvelDouble factoryModule(module);
  // Keeps the first creation open for 100 ms, so the other threads arrive while the cache is still
  // empty.
  factoryModule.SetCreateDelayMilliseconds(100);

  std::vector<Kavro::IKavroComponentFactory*> held(kThreads, nullptr);
  // Odd and even indices give eight handles of each kind. Each thread writes only its own element,
  // so the vector needs no lock.
  RunTogether(kThreads, [&](int i) { held[i] = OpenHandle(i % 2); });

  EXPECT_EQ(held, std::vector<Kavro::IKavroComponentFactory*>(kThreads, factoryModule.Client()));
  EXPECT_EQ(factoryModule.CreateCount(), 1);
  // Entries are counted, not compared as a list, because the order in which the threads' queries
  // arrive is not fixed.
  int queries = 0;
  for (const std::string& entry : factoryModule.Journal()) {
    queries += entry == "factory.QueryComponent(361," + registryPath + ")" ? 1 : 0;
  }
  EXPECT_EQ(queries, kThreads);
  EXPECT_EQ(capture.Texts(), Texts());
  ExpectLoadedOnceBesidesTheTest(module);
}

TEST_F(FactoryAccessTest, RacingFailedFillsAreEachRetried) {
  UseConfiguration("%B\\Quorvel.dll");
  QuorvelDouble factoryModule(LoadDouble());
  factoryModule.SetCreateReturnsNull(1);
  factoryModule.SetCreateDelayMilliseconds(10);

  std::vector<Kavro::IKavroComponentFactory*> held(kThreads, nullptr);
  RunTogether(kThreads, [&](int i) { held[i] = OpenHandle(1); });
  EXPECT_EQ(held, std::vector<Kavro::IKavroComponentFactory*>(kThreads, nullptr));
  // All 16 threads fail by an attempt of their own; none takes over another's null result.
  EXPECT_EQ(factoryModule.CreateCount(), kThreads);
  Texts expected;
  for (int i = 0; i < kThreads; ++i) {
    expected.push_back(kExportNull);
    expected.push_back(kCreateFail);
  }
  // The 32 texts must alternate strictly, so the two reports of one attempt may not be split by
  // those of another thread.
  EXPECT_EQ(capture.Texts(), expected);

  factoryModule.SetCreateReturnsNull(0);
  RunTogether(kThreads, [&](int i) { held[i] = OpenHandle(1); });
  EXPECT_EQ(held, std::vector<Kavro::IKavroComponentFactory*>(kThreads, factoryModule.Client()));
  // The count runs on from the first round: 16 failures plus one creation shared by the whole
  // second round make 17.
  EXPECT_EQ(factoryModule.CreateCount(), kThreads + 1);
}

}  // namespace
}  // namespace kavro_test
