// Module loading and lookup, and the DllMain notifications, through the real loader on
// PlatformProbe.dll (probe_module.cpp).
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "platform.h"
#include "support/files.h"
#include "support/loaded_module.h"

namespace {

using kavro_test::LoadedModule;
using kavro_test::ScratchDirectory;

// A bare name without a folder, used for lookups among loaded modules; ProbePath gives the full
// path where a test loads or compares by path.
constexpr const char* kProbe = "PlatformProbe.dll";
// The full record of a module that was loaded and then unloaded or outlived by nothing.
constexpr const char* kFullRecord = "construct attach detach destruct";

using ProbeDllMainInstance = HINSTANCE (*)();
using ProbeEvents = const char* (*)();
using ProbeSetRecordFile = void (*)(const char*);

std::string ProbePath() { return kavro_test::JoinPath(kavro_test::ExecutableDirectory(), kProbe); }

std::string ModuleFileName(HMODULE module) {
  char path[1024] = {};
  // The zeroed buffer also makes the result an empty string if the call writes nothing.
  GetModuleFileNameA(module, path, sizeof path - 1);  // the last byte stays the terminator
  return path;
}

TEST(Modules, OneHandlePerModuleFoundByBaseNameWhateverItsCase) {
  // These first checks need a process in which the probe is not loaded, so a test that left a load
  // of it uncounted for would make them fail.
  EXPECT_EQ(GetModuleHandleA(kProbe), nullptr) << "not loaded yet";
  EXPECT_EQ(GetModuleHandleA(kProbe), nullptr) << "GetModuleHandleA must not have loaded it";

  LoadedModule probe(kProbe);
  ASSERT_NE(probe.handle(), nullptr);
  for (const char* name : {"PlatformProbe.dll", "platformprobe.dll", "PLATFORMPROBE.DLL"}) {
    EXPECT_EQ(GetModuleHandleA(name), probe.handle()) << name;
  }
  // The instance DllMain got with its process attach has to be the same value that LoadLibraryA
  // and GetModuleHandleA give to callers.
  EXPECT_EQ(probe.Export<ProbeDllMainInstance>("ProbeDllMainInstance")(), probe.handle());
  EXPECT_EQ(ModuleFileName(probe.handle()), ProbePath());
}

TEST(Modules, GetProcAddressFindsExportsOnly) {
  LoadedModule probe(kProbe);
  ASSERT_NE(probe.handle(), nullptr);
  for (const char* name : {"ProbeDllMainInstance", "ProbeEvents", "ProbeSetRecordFile"}) {
    EXPECT_NE(GetProcAddress(probe.handle(), name), nullptr) << name;
  }
  EXPECT_EQ(GetProcAddress(probe.handle(), "NoSuchExport"), nullptr);
  // Record sits in the unnamed namespace of probe_module.cpp, so it has internal linkage and no
  // exported name.
  EXPECT_EQ(GetProcAddress(probe.handle(), "Record"), nullptr) << "internal function";
  // The probe calls CreateFileA in WriteRecord. A lookup that also searched a module's
  // dependencies, as dlsym does, could find that name and wrongly return it.
  EXPECT_EQ(GetProcAddress(probe.handle(), "CreateFileA"), nullptr) << "imported, not exported";
}

TEST(Modules, EachLoadIsCountedAndTheLastFreeUnloads) {
  const std::string path = ProbePath();
  HMODULE first = LoadLibraryA(path.c_str());
  ASSERT_NE(first, nullptr);
  // The second load gives the same handle and raises the count from 1 to 2, so the module must
  // survive one FreeLibrary and go at the second.
  EXPECT_EQ(LoadLibraryA(path.c_str()), first);

  ASSERT_TRUE(FreeLibrary(first));
  ASSERT_EQ(GetModuleHandleA(kProbe), first) << "one load still counted";
  ASSERT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleA(kProbe), nullptr);

  LoadedModule again(kProbe);
  EXPECT_NE(again.handle(), nullptr) << "loads again after unloading";
}

// DllMain's process attach follows the module's static initialisers and its process
// detach precedes their teardown: at FreeLibrary, and at process exit.
TEST(Modules, DllMainRunsInsideStaticLifetimeAtFreeLibrary) {
  ScratchDirectory scratch("free-library");
  const std::string record = scratch.PathOf("record.txt");
  {
    // The inner block ends the probe's life before the record is read, since the file is written
    // by the destructor of the module's static object.
    LoadedModule probe(kProbe);
    ASSERT_NE(probe.handle(), nullptr);
    EXPECT_STREQ(probe.Export<ProbeEvents>("ProbeEvents")(), "construct attach");
    // The file must be named while the module is still loaded. The probe copies the path into its
    // own buffer and writes there after "detach" and "destruct" have been added.
    probe.Export<ProbeSetRecordFile>("ProbeSetRecordFile")(record.c_str());
  }
  EXPECT_EQ(kavro_test::ReadTextFile(record), kFullRecord);
  kavro_test::RemoveFile(record);
}

TEST(Modules, DllMainRunsInsideStaticLifetimeAtProcessExit) {
  ScratchDirectory scratch("process-exit");
  const std::string record = scratch.PathOf("record.txt");
  const std::string child =
      kavro_test::JoinPath(kavro_test::ExecutableDirectory(), KAVRO_EXIT_CHILD_NAME);
  // A process cannot check its own exit, so a child program gets the module's path and the
  // record's path, and the record is read once it has ended with 0.
  ASSERT_EQ(kavro_test::RunProgram(child, {ProbePath(), record}), 0);
  EXPECT_EQ(kavro_test::ReadTextFile(record), kFullRecord);
  kavro_test::RemoveFile(record);
}

}  // namespace
