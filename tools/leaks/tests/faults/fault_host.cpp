// A host of three parts, each a module with a creator ID of its own, that leaks, overruns
// a block and frees one twice (the parts say where), then releases the allocator, whose
// report goes to faults.log beside the host through the sample factory module. Run with
// HOARDEX_OPTIONS=stacks=16:guards=16:fill=1:quarantine=65536, one hoardex-leaks
// command on the log names each fault's function and source line.
#include <cstdio>
#include <string>

#include "host_files.h"
#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "platform.h"

namespace {

using RunFn = int (*)(Kavro::IHoardex*);

int Fail(const char* what) {
  std::fprintf(stderr, "fault_host: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  const std::string directory = kavro_host::ExecutableDirectory();
  const std::string binaries = directory + "\\..\\bin\\";
  DeleteFileA((directory + "\\faults.log").c_str());
  const std::string ini =
      "[361]\r\nDLL=..\\bin\\sample\\Quorvel.dll\r\n"
      "[Quorvel]\r\nLogFile=faults.log\r\nDebugOutput=0\r\nFileOutput=1\r\n";
  if (!kavro_host::WriteTextFile(directory + "\\Kavro.ini", ini)) return Fail("no Kavro.ini");
  HMODULE factory = LoadLibraryA((binaries + "sample\\Quorvel.dll").c_str());
  HMODULE hoardex = LoadLibraryA((binaries + KAVRO_HOARDEX_FILE).c_str());
  if (factory == nullptr || hoardex == nullptr) return Fail("cannot load the modules");
  const auto exported = [](HMODULE module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(module, name));
  };
  reinterpret_cast<Kavro::SetFactoryHandleFn>(exported(hoardex, "SetFactoryHandle"))(factory);
  auto* allocator = static_cast<Kavro::IHoardex*>(reinterpret_cast<Kavro::CreateComponentFn>(
      exported(hoardex, "CreateComponent"))(Kavro::kHoardexComponentId, 0));
  if (allocator == nullptr) return Fail("no allocator");
  const std::pair<const char*, const char*> parts[] = {{FAULT_PART_A_FILE, "RunParser"},
                                                       {FAULT_PART_B_FILE, "RunCache"},
                                                       {FAULT_PART_C_FILE, "RunCodec"}};
  for (const auto& [file, entry] : parts) {
    HMODULE part = LoadLibraryA((binaries + file).c_str());
    const auto run = reinterpret_cast<RunFn>(part == nullptr ? nullptr : exported(part, entry));
    if (run == nullptr || run(allocator) != 0) return Fail(entry);
  }
  allocator->Release(1);
  return 0;
}
