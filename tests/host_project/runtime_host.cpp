// A host that loads Hoardex at run time instead of linking it: by the module's bare file
// name, as the README says to load it on each system, then through GetProcAddress and
// the pointer types of kavro/exports.h. On Windows the system finds Hoardex.dll beside
// the host; on Linux the platform layer's search finds libhoardex.so.1 beside itself,
// in the SDK or in the build tree of a host that built Hoardex with add_subdirectory.
// Exits with 0 when the module loads, works and unloads.
#include <stdio.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
const char kModule[] = "Hoardex.dll";
#else
#include "kavroplatform/platform.h"
const char kModule[] = "libhoardex.so.1";
#endif

#include "host_checks.h"
#include "kavro/exports.h"
#include "kavro/hoardex.h"

namespace {

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int main() {
  HMODULE module = LoadLibraryA(kModule);
  Expect(module != nullptr, "LoadLibraryA of the module's bare name");
  if (module == nullptr) return 1;
  auto create = Export<Kavro::CreateComponentFn>(module, "CreateComponent");
  auto canUnload = Export<Kavro::KavroDllCanUnloadNowFn>(module, "KavroDllCanUnloadNow");
  Expect(create != nullptr && canUnload != nullptr, "GetProcAddress of its exports");
  if (create == nullptr || canUnload == nullptr) return 1;

  auto* allocator = static_cast<Kavro::IHoardex*>(create(Kavro::kHoardexComponentId, 0x1001));
  Expect(allocator != nullptr, "CreateComponent(3, 0x1001)");
  if (allocator == nullptr) return 1;
  void* block = allocator->Alloc(0x1001, 64);
  Expect(block != nullptr && allocator->Free(block) == 1, "Alloc and Free");
  allocator->Release(1);
  Expect(canUnload() == 1, "KavroDllCanUnloadNow after the forced release");
  Expect(FreeLibrary(module) != 0, "FreeLibrary");
  printf("%s\n", Failures() == 0 ? "the module loaded at run time" : "FAILED");
  return Failures() == 0 ? 0 : 1;
}
