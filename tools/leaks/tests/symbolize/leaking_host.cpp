// A host that leaks one block from each of two modules, unloads the second module, and
// then releases the allocator, whose leak report goes to leaks.log beside the host
// through the sample factory module. Run with HOARDEX_OPTIONS=stacks=16, the report
// carries the stacks that hoardex-leaks --symbolize turns into the two functions.
#include <cstdio>
#include <string>

#include "host_files.h"
#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "platform.h"

namespace {

using LeakFn = void* (*)(Kavro::IHoardex*);

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int Fail(const char* what) {
  std::fprintf(stderr, "leaking_host: %s\n", what);
  return 1;
}

}  // namespace

// With the argument "more", site A leaks twice: a run with a leak added.
int main(int argc, char** argv) {
  const bool more = argc == 2 && std::string(argv[1]) == "more";
  const std::string directory = kavro_host::ExecutableDirectory();
  const std::string binaries = directory + "\\..\\bin\\";
  DeleteFileA((directory + "\\leaks.log").c_str());
  const std::string ini =
      "[361]\r\nDLL=..\\bin\\sample\\Quorvel.dll\r\n"
      "[Quorvel]\r\nLogFile=leaks.log\r\nDebugOutput=0\r\nFileOutput=1\r\n";
  if (!kavro_host::WriteTextFile(directory + "\\Kavro.ini", ini)) return Fail("no Kavro.ini");
  HMODULE factory = LoadLibraryA((binaries + "sample\\Quorvel.dll").c_str());
  HMODULE hoardex = LoadLibraryA((binaries + KAVRO_HOARDEX_FILE).c_str());
  HMODULE siteA = LoadLibraryA((binaries + LEAK_SITE_A_FILE).c_str());
  HMODULE siteB = LoadLibraryA((binaries + LEAK_SITE_B_FILE).c_str());
  if (factory == nullptr || hoardex == nullptr || siteA == nullptr || siteB == nullptr) {
    return Fail("cannot load the modules");
  }
  Export<Kavro::SetFactoryHandleFn>(hoardex, "SetFactoryHandle")(factory);
  auto* allocator = static_cast<Kavro::IHoardex*>(
      Export<Kavro::CreateComponentFn>(hoardex, "CreateComponent")(Kavro::kHoardexComponentId, 0));
  const auto leakA = Export<LeakFn>(siteA, "LeakFromSiteA");
  const auto leakB = Export<LeakFn>(siteB, "LeakFromSiteB");
  if (allocator == nullptr || leakA == nullptr || leakB == nullptr) return Fail("no allocator");
  if (leakA(allocator) == nullptr || leakB(allocator) == nullptr) return Fail("no block");
  if (more && leakA(allocator) == nullptr) return Fail("no block");
  FreeLibrary(siteB);  // gone before the report, which still names it
  allocator->Release(1);
  return 0;
}
