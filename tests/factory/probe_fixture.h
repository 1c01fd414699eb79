// FactoryProbe.dll loaded through the real loader, with the exports the factory
// access's tests call, and what they need of the test double factory module.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "factory_probe.h"
#include "ini_files.h"
#include "kavro/exports.h"
#include "support/debug_capture.h"
#include "support/loaded_module.h"

namespace kavro_test {

class ProbeTest : public ::testing::Test {
 protected:
  // Created first and destroyed last, so it sees everything the probe sends.
  DebugCapture capture;
  LoadedModule probe{BinDirectory() + "\\factory\\FactoryProbe.dll"};

  const Kavro::SetDLLRegistryFn SetDLLRegistry =
      probe.Export<Kavro::SetDLLRegistryFn>("SetDLLRegistry");
  const Kavro::SetFactoryHandleFn SetFactoryHandle =
      probe.Export<Kavro::SetFactoryHandleFn>("SetFactoryHandle");
  const decltype(&ProbeOpenHandle) OpenHandle =
      probe.Export<decltype(&ProbeOpenHandle)>("ProbeOpenHandle");
  const decltype(&ProbeLoadFactoryComponentUnlessCached) LoadFactoryComponentUnlessCached =
      probe.Export<decltype(&ProbeLoadFactoryComponentUnlessCached)>(
          "ProbeLoadFactoryComponentUnlessCached");
  const decltype(&ProbeFindLoadedFactoryComponent) FindLoadedFactoryComponent =
      probe.Export<decltype(&ProbeFindLoadedFactoryComponent)>("ProbeFindLoadedFactoryComponent");
};

// The Quorvel.dll the process has loaded, or null.
inline HMODULE LoadedFactoryModule() { return GetModuleHandleA("Quorvel.dll"); }

inline std::string ModuleFileName(HMODULE module) {
  char path[1024] = {};
  GetModuleFileNameA(module, path, sizeof path);
  return path;
}

// The journal entries that a handle of `kind` adds after the factory component is
// had: QueryComponent, SetAutoFree, and for kind 1 the release that IsHeldInstance
// answering `isHeld` asks for.
inline std::vector<std::string> HandleJournal(int kind, const std::string& registryPath,
                                              int isHeld) {
  std::vector<std::string> journal = {"factory.QueryComponent(361," + registryPath + ")"};
  if (kind == 0) {
    journal.push_back("client.SetAutoFree(1)");
    return journal;
  }
  journal.push_back("client.SetAutoFree(0)");
  journal.push_back("factory.IsHeldInstance(client)");
  if (isHeld == 0) journal.push_back("client.Release(0)");
  return journal;
}

inline std::vector<std::string> FirstHandleJournal(int kind, const std::string& registryPath,
                                                   int isHeld) {
  std::vector<std::string> journal = {"CreateComponent(361,0)"};
  for (const std::string& entry : HandleJournal(kind, registryPath, isHeld)) {
    journal.push_back(entry);
  }
  return journal;
}

}  // namespace kavro_test
