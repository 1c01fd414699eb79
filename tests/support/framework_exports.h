// The seven exports of a loaded framework module, looked up once.
#pragma once

#include "kavro/exports.h"
#include "support/loaded_module.h"

namespace kavro_test {

// Typed addresses of a framework module's exports, for tests to call like functions. They point
// into the loaded module, so the LoadedModule must stay loaded for as long as they are called.
struct FrameworkExports {
  // Export reports a missing name as a test failure and yields null, and the remaining names are
  // still looked up, so one run shows each one that is missing.
  explicit FrameworkExports(const LoadedModule& module)
      : CreateComponent(module.Export<Kavro::CreateComponentFn>("CreateComponent")),
        SetDLLRegistry(module.Export<Kavro::SetDLLRegistryFn>("SetDLLRegistry")),
        KavroDllFreeMap(module.Export<Kavro::KavroDllFreeMapFn>("KavroDllFreeMap")),
        KavroDllCanUnloadNow(module.Export<Kavro::KavroDllCanUnloadNowFn>("KavroDllCanUnloadNow")),
        SetFactoryHandle(module.Export<Kavro::SetFactoryHandleFn>("SetFactoryHandle")),
        KavroSetDllSafe(module.Export<Kavro::KavroSetDllSafeFn>("KavroSetDllSafe")),
        GetComponentIDs(module.Export<Kavro::GetComponentIDsFn>("GetComponentIDs")) {}

  const Kavro::CreateComponentFn CreateComponent;
  const Kavro::SetDLLRegistryFn SetDLLRegistry;
  const Kavro::KavroDllFreeMapFn KavroDllFreeMap;
  const Kavro::KavroDllCanUnloadNowFn KavroDllCanUnloadNow;
  const Kavro::SetFactoryHandleFn SetFactoryHandle;
  const Kavro::KavroSetDllSafeFn KavroSetDllSafe;
  const Kavro::GetComponentIDsFn GetComponentIDs;
};

}  // namespace kavro_test
