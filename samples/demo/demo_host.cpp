// The demo host: walks through the life of Hoardex.dll as a host sees it, printing what
// it does, what the module answers, and what reaches the debugger output and the log
// file. It runs in a directory of its own, where it writes the configuration file.
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "debugger_output.h"
#include "host_files.h"
#include "kavro/exports.h"
#include "kavro/hoardex.h"
#include "platform.h"

namespace {

// The text is printed as it comes, with no line end added, and goes in as an argument rather than
// as the format, so a percent sign in it stays plain.
void Show(const char* text) { std::printf("  debugger | %s", text); }

void Step(const char* title) { std::printf("\n== %s\n", title); }

// Arguments are evaluated before the body runs, so a module call written inside a Say has already
// returned when the host's line is started.
void Say(const char* format, ...) {
  std::printf("  host     | ");
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
}

// An address as the module prints it: as wide as a pointer, upper-case, no prefix.
struct Hex {
  // Pads with zeros to two digits per byte: in a 32-bit build 0x1A2B becomes 00001A2B, eight
  // digits plus the terminator that the array's extra byte holds. A temporary Hex lives until the
  // end of the full expression, so its digits stay valid throughout the Say call that prints them.
  explicit Hex(const void* address) {
    std::snprintf(digits, sizeof digits, "%0*" PRIXPTR, static_cast<int>(2 * sizeof address),
                  reinterpret_cast<uintptr_t>(address));
  }
  char digits[2 * sizeof(void*) + 1];
};

// Function must match the export's real signature and calling convention, as the casts check
// neither. A name the module does not export gives null.
template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// Returns 1 when the setup fails or no allocator is created; later results are printed, not
// judged, so 0 means only that the walk reached its end.
int main() {
  DebuggerOutputTap tap(Show);
  const std::string directory = kavro_host::ExecutableDirectory();
  const std::string binaries = directory + "\\..\\bin\\";
  const std::string logPath = directory + "\\demo.log";
  // Clears the log of an earlier run, so that the last step shows this run alone; on a first run
  // the call fails and nothing depends on it.
  DeleteFileA(logPath.c_str());

  Step("Configuration: Kavro.ini beside the host");
  // The DLL path and the log name must agree with the factory path loaded below and with logPath.
  const std::string ini =
      "[361]\r\nDLL=..\\bin\\sample\\Quorvel.dll\r\n"
      "[Quorvel]\r\nLogFile=demo.log\r\nDebugOutput=1\r\nFileOutput=1\r\n";
  if (!kavro_host::WriteTextFile(directory + "\\Kavro.ini", ini)) {
    std::fprintf(stderr, "cannot write %s\\Kavro.ini\n", directory.c_str());
    return 1;
  }
  std::printf("%s", ini.c_str());

  Step("Load the factory module first, then Hoardex, and hand the factory over");
  HMODULE factory = LoadLibraryA((binaries + "sample\\Quorvel.dll").c_str());
  HMODULE hoardex = LoadLibraryA((binaries + KAVRO_HOARDEX_FILE).c_str());
  if (factory == nullptr || hoardex == nullptr) {
    std::fprintf(stderr, "cannot load the modules from %s\n", binaries.c_str());
    return 1;
  }
  const auto setFactoryHandle = Export<Kavro::SetFactoryHandleFn>(hoardex, "SetFactoryHandle");
  const auto getComponentIds = Export<Kavro::GetComponentIDsFn>(hoardex, "GetComponentIDs");
  const auto createComponent = Export<Kavro::CreateComponentFn>(hoardex, "CreateComponent");
  const auto canUnloadNow = Export<Kavro::KavroDllCanUnloadNowFn>(hoardex, "KavroDllCanUnloadNow");
  const auto freeMap = Export<Kavro::KavroDllFreeMapFn>(hoardex, "KavroDllFreeMap");
  setFactoryHandle(factory);
  uint32_t ids[4] = {};
  const uint32_t count = getComponentIds(ids, 4);
  Say("GetComponentIDs -> %u class(es), the first is component %u", count, ids[0]);

  Step("Create the allocator (component 3) for creator 0x1001, then again for 0x2002");
  auto* allocator = static_cast<Kavro::IHoardex*>(createComponent(3, 0x1001));
  // Only compared with the first pointer, never dereferenced, so it needs no null check.
  auto* again = static_cast<Kavro::IHoardex*>(createComponent(3, 0x2002));
  if (allocator == nullptr) return 1;
  Say("CreateComponent -> 0x%s, and %s the second time", Hex(allocator).digits,
      again == allocator ? "the same instance" : "another instance");

  Step("Allocations from three creators");
  void* a = allocator->Alloc(0x1001, 64);
  void* b = allocator->Alloc(0x2002, 128);
  void* c = allocator->Alloc(0x3003, 256);
  Say("Alloc(0x1001, 64) -> 0x%s", Hex(a).digits);
  Say("Alloc(0x2002, 128) -> 0x%s", Hex(b).digits);
  Say("Alloc(0x3003, 256) -> 0x%s", Hex(c).digits);
  Say("Alloc(0x1001, 0) -> 0x%s (a size of 0 gets nothing, silently)",
      Hex(allocator->Alloc(0x1001, 0)).digits);

  Step("A double free");
  void* once = allocator->Alloc(0x1001, 32);
  Say("Free(0x%s) -> %d", Hex(once).digits, allocator->Free(once));
  Say("Free(0x%s) again -> %d", Hex(once).digits, allocator->Free(once));

  Step("A free of an interior pointer");
  // One byte into the 128-byte block: an address within it, but not the one Alloc returned.
  void* interior = static_cast<char*>(b) + 1;
  Say("Free(0x%s) -> %d (the block stays)", Hex(interior).digits, allocator->Free(interior));

  Step("A huge request");
  // 4,294,967,280 bytes, 16 short of 4 GiB: it fits the 32-bit argument, but not a 32-bit address
  // space.
  void* huge = allocator->Alloc(0x1001, 0xFFFFFFF0u);
  Say("Alloc(0x1001, 0xFFFFFFF0) -> 0x%s", Hex(huge).digits);
  if (huge != nullptr)
    Say("Free -> %d (a 64-bit process can have that much)", allocator->Free(huge));

  Step("Blocks left allocated, and the unload question");
  Say("Free(0x%s) -> %d; the blocks at 0x%s and 0x%s stay", Hex(a).digits, allocator->Free(a),
      Hex(b).digits, Hex(c).digits);
  freeMap();
  Say("KavroDllFreeMap leaves the allocator alone; KavroDllCanUnloadNow -> %d", canUnloadNow());

  Step("Forced release: the leak report, then the idle notice");
  allocator->Release(1);
  Say("KavroDllCanUnloadNow -> %d", canUnloadNow());
  // Using delete[] here requires that the module got these bytes with a matching new[] from the
  // same heap as the host. The allocator is not told of it, so it comes after the release.
  delete[] static_cast<unsigned char*>(b);  // still allocated: the host's to give back
  delete[] static_cast<unsigned char*>(c);

  Step("Unload");
  Say("FreeLibrary(Hoardex) -> %d", FreeLibrary(hoardex));

  Step("The log file demo.log");
  std::printf("%s", kavro_host::ReadTextFile(logPath).c_str());
  return 0;
}
