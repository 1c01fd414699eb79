// The DLL entry notifications of a module on POSIX.
//
// This file is linked into each module last, so its constructor runs after every other
// static initialiser of the module: the process attach comes after the module's statics
// are built, as on Windows. The detach is registered from the attach, so it runs before
// the destructors of those statics, both at dlclose and at process exit (a destructor
// attribute would run after them at exit).
#include <cstdlib>

#include "extensions.h"
#include "windows_services.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

HINSTANCE thisModule = nullptr;

void Detach() { DllMain(thisModule, DLL_PROCESS_DETACH, nullptr); }

__attribute__((constructor)) void Attach() {
  thisModule = KavroModuleOfAddress(reinterpret_cast<const void*>(&Attach));
  DllMain(thisModule, DLL_PROCESS_ATTACH, nullptr);
  std::atexit(Detach);
}

}  // namespace
