// Loads a probe module, names its record file and exits without freeing the module, so
// that the module sees the process exit.
//
// Usage: platform_exit_child <module path> <record file>   (both in module form)
// Exit code 0 once the record file is named; 2 to 4 when a step before failed.
#include "platform.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HMODULE module = LoadLibraryA(argv[1]);
  if (module == nullptr) return 3;
  using SetRecordFile = void (*)(const char*);
  const auto setRecordFile = reinterpret_cast<SetRecordFile>(
      reinterpret_cast<void*>(GetProcAddress(module, "ProbeSetRecordFile")));
  if (setRecordFile == nullptr) return 4;
  setRecordFile(argv[2]);
  return 0;
}
