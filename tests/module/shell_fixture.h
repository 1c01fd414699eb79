// The module shell's test module, loaded through the real loader, with its exports.
#pragma once

#include <gtest/gtest.h>

#include "kavro/exports.h"
#include "support/debug_capture.h"
#include "support/loaded_module.h"

namespace kavro_test {

class ShellTest : public ::testing::Test {
 protected:
  // Created first and destroyed last, so it sees the module's load and unload.
  DebugCapture capture;
  LoadedModule module{KAVRO_SHELL_TEST_MODULE};

  const Kavro::CreateComponentFn CreateComponent =
      module.Export<Kavro::CreateComponentFn>("CreateComponent");
  const Kavro::GetComponentIDsFn GetComponentIDs =
      module.Export<Kavro::GetComponentIDsFn>("GetComponentIDs");
  const Kavro::SetDLLRegistryFn SetDLLRegistry =
      module.Export<Kavro::SetDLLRegistryFn>("SetDLLRegistry");
  const Kavro::SetFactoryHandleFn SetFactoryHandle =
      module.Export<Kavro::SetFactoryHandleFn>("SetFactoryHandle");
  const Kavro::KavroSetDllSafeFn KavroSetDllSafe =
      module.Export<Kavro::KavroSetDllSafeFn>("KavroSetDllSafe");
  const Kavro::KavroDllCanUnloadNowFn KavroDllCanUnloadNow =
      module.Export<Kavro::KavroDllCanUnloadNowFn>("KavroDllCanUnloadNow");

  template <typename Function>
  Function Probe(const char* name) {
    return module.Export<Function>(name);
  }
};

}  // namespace kavro_test
