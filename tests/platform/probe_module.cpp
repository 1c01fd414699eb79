// PlatformProbe.dll: a module that records, in order, the construction of its static
// object, the process notifications DllMain receives and the destruction of that
// object, and writes the record to a file when the object is destroyed (at FreeLibrary,
// or at process exit when the module is still loaded then).
#include <cstring>

#include "kavro/export.h"
#include "platform.h"

namespace {

// Constant-initialised and trivially destructible: usable before the first dynamic
// initialiser of the module and after its last destructor.
char events[128];
char recordFile[1024];
HINSTANCE dllMainInstance = nullptr;

void Record(const char* event) {
  size_t length = std::strlen(events);
  const size_t eventLength = std::strlen(event);
  if (length + 1 + eventLength >= sizeof events) return;
  if (length != 0) events[length++] = ' ';
  std::memcpy(events + length, event, eventLength + 1);
}

void WriteRecord() {
  if (recordFile[0] == '\0') return;
  HANDLE file = CreateFileA(recordFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, events, static_cast<DWORD>(std::strlen(events)), &written, nullptr);
  CloseHandle(file);
}

struct StaticProbe {
  StaticProbe() noexcept { Record("construct"); }
  ~StaticProbe() {
    Record("destruct");
    WriteRecord();
  }
  StaticProbe(const StaticProbe&) = delete;
  StaticProbe& operator=(const StaticProbe&) = delete;
};

StaticProbe staticProbe;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    dllMainInstance = instance;
    Record("attach");
  } else if (reason == DLL_PROCESS_DETACH) {
    Record("detach");
  }
  return TRUE;
}

// The instance DllMain received with the process attach.
extern "C" KAVRO_EXPORT HINSTANCE ProbeDllMainInstance() { return dllMainInstance; }

// The events so far, separated by single spaces: "construct attach" once loaded.
extern "C" KAVRO_EXPORT const char* ProbeEvents() { return events; }

// Names the file (module form) that receives the record; a path that does not fit is
// refused and no record is written.
extern "C" KAVRO_EXPORT void ProbeSetRecordFile(const char* path) {
  const size_t length = std::strlen(path);
  if (length >= sizeof recordFile) return;
  std::memcpy(recordFile, path, length + 1);
}
