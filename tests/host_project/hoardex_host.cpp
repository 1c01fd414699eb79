// A host of Hoardex, linked against it as the SDK's README shows: it loads the sample
// factory module and hands it over, makes allocations from several creators, leaves two
// blocks allocated, forces the allocator's release, and finds the leak report where
// the README says it arrives: in the log file that the configuration file's [Quorvel]
// section names. Exits with 0 when the report is there, line for line.
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include "kavroplatform/platform.h"
#endif

#include "host_checks.h"
#include "kavro/exports.h"
#include "kavro/hoardex.h"

namespace {

std::string Directory() {
  char path[260] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path, length < sizeof path ? length : 0);
  return directory.substr(0, directory.find_last_of('\\'));
}

bool WriteText(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == text.size();
}

std::string ReadText(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string text;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
  CloseHandle(file);
  return text;
}

// The report's line for a block, as the allocator writes it: the address as wide as a
// pointer, in lower-case digits.
std::string LeakLine(uint32_t creator, uint32_t size, const void* block) {
  char line[96];
  snprintf(line, sizeof line, "Creator:0x%08x Size:%u Location:0x%0*" PRIxPTR, creator, size,
           static_cast<int>(2 * sizeof block), reinterpret_cast<uintptr_t>(block));
  return line;
}

}  // namespace

int main() {
  const std::string directory = Directory();
  const std::string logPath = directory + "\\host.log";
  DeleteFileA(logPath.c_str());
  // Kavro.ini beside the host: the module's configuration file by default, and the one
  // whose [Quorvel] section the sample factory module reads when a log binds first.
  Expect(WriteText(directory + "\\Kavro.ini",
                   "[Quorvel]\r\nLogFile=host.log\r\nDebugOutput=0\r\nFileOutput=1\r\n"),
         "Kavro.ini written beside the host");

  // The factory module first, handed over: the allocator binds its log at creation.
  HMODULE factory = LoadLibraryA((directory + "\\Quorvel.dll").c_str());
  Expect(factory != nullptr, "LoadLibraryA(Quorvel.dll)");
  if (factory == nullptr) return 1;
  SetFactoryHandle(factory);

  auto* allocator =
      static_cast<Kavro::IHoardex*>(CreateComponent(Kavro::kHoardexComponentId, 0x1001));
  Expect(allocator != nullptr, "CreateComponent(3, 0x1001)");
  if (allocator == nullptr) return 1;
  Expect(CreateComponent(Kavro::kHoardexComponentId, 0x2002) == allocator,
         "CreateComponent(3, 0x2002) gives the same allocator");

  void* first = allocator->Alloc(0x1001, 64);
  void* second = allocator->Alloc(0x2002, 128);
  void* third = allocator->Alloc(0x3003, 256);
  Expect(first && second && third, "Alloc from creators 0x1001, 0x2002 and 0x3003");
  Expect(allocator->Free(second) == 1, "Free of 0x2002's block");
  Expect(KavroDllCanUnloadNow() == 0, "KavroDllCanUnloadNow while the allocator lives");
  allocator->Release(1);
  Expect(KavroDllCanUnloadNow() == 1, "KavroDllCanUnloadNow after the forced release");

  const std::string log = ReadText(logPath);
  printf("--- %s\n%s---\n", logPath.c_str(), log.c_str());
  const std::string separator(69, '=');
  const size_t opening = log.find(separator);
  const size_t count = log.find("Detect memory leak, block count = 2\n");
  const size_t firstLine = log.find(LeakLine(0x1001, 64, first) + "\n");
  const size_t thirdLine = log.find(LeakLine(0x3003, 256, third) + "\n");
  const size_t closing = log.rfind(separator);
  Expect(opening != std::string::npos && count != std::string::npos && opening < count,
         "the report opens with the separator and the block count");
  const bool firstLower = first < third;
  const size_t lower = firstLower ? firstLine : thirdLine;
  const size_t higher = firstLower ? thirdLine : firstLine;
  Expect(lower != std::string::npos && higher != std::string::npos && count < lower &&
             lower < higher && higher < closing,
         "one line per leaked block, in address order, then the separator");
  Expect(log.find("Creator:0x00002002") == std::string::npos, "no line for the freed block");
  printf("%s\n", Failures() == 0 ? "the leak report arrived in host.log" : "FAILED");
  return Failures() == 0 ? 0 : 1;
}
