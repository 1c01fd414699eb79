// A host of which each build stands for a rebuild of one application: build 1 is the one
// a baseline is taken from; build 2 writes a line more before its leak, which moves the
// code and the lines after it and adds no leak; build 3 also leaks one block more, from
// a function of its own. Its leaks come from its own code, so that their stacks run
// through it, and its allocator's leak report goes to logs\app.log beside it through the
// sample factory module, which Hoardex and Quorvel.dll beside it are loaded for. Run with
// HOARDEX_OPTIONS=stacks=16, the report carries the stacks.
#include <cstdio>
#include <string>

#include "host_files.h"
#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "platform.h"

#ifndef KAVRO_HOST_BUILD
#error "KAVRO_HOST_BUILD names the build: 1, 2 or 3"
#endif

namespace {

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int Fail(const char* what) {
  std::fprintf(stderr, "app_host: %s\n", what);
  return 1;
}

// Each leak in a function of its own, called, never inlined nor a tail call, so that the
// function is the leak's site.
[[gnu::noinline]] void* LoadSettings(Kavro::IHoardex* allocator) {
#if KAVRO_HOST_BUILD >= 2
  std::printf("app_host: loading the settings\n");
#endif
  void* block = allocator->Alloc(0xC001, 48);  // the leak of every build
  asm volatile("" ::: "memory");
  return block;
}

#if KAVRO_HOST_BUILD >= 3
[[gnu::noinline]] void* FillCache(Kavro::IHoardex* allocator) {
  void* block = allocator->Alloc(0xC001, 48);  // the leak build 3 adds
  asm volatile("" ::: "memory");
  return block;
}
#endif

}  // namespace

int main() {
  const std::string directory = kavro_host::ExecutableDirectory() + "\\";
  const std::string ini =
      "[361]\r\nDLL=Quorvel.dll\r\n[Quorvel]\r\nLogFile=logs\\app.log\r\n"
      "DebugOutput=0\r\nFileOutput=1\r\n";
  if (!kavro_host::WriteTextFile(directory + "Kavro.ini", ini)) return Fail("no Kavro.ini");
  HMODULE factory = LoadLibraryA((directory + "Quorvel.dll").c_str());
  HMODULE hoardex = LoadLibraryA((directory + KAVRO_HOARDEX_FILE).c_str());
  if (factory == nullptr || hoardex == nullptr) return Fail("cannot load the modules");
  Export<Kavro::SetFactoryHandleFn>(hoardex, "SetFactoryHandle")(factory);
  auto* allocator = static_cast<Kavro::IHoardex*>(
      Export<Kavro::CreateComponentFn>(hoardex, "CreateComponent")(Kavro::kHoardexComponentId, 0));
  if (allocator == nullptr) return Fail("no allocator");
  if (LoadSettings(allocator) == nullptr) return Fail("no block");
#if KAVRO_HOST_BUILD >= 3
  if (FillCache(allocator) == nullptr) return Fail("no block");
#endif
  allocator->Release(1);
  return 0;
}
