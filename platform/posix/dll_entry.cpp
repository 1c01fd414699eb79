// The DLL entry notifications of a module on POSIX.
//
// This file is linked into each module last, so its constructor runs after every other
// static initialiser of the module: the process attach comes after the module's statics
// are built, as on Windows. The detach is registered from the attach, so it runs before
// the destructors of those statics, both at dlclose and at process exit (a destructor
// attribute would run after them at exit).
#include "extensions.h"
#include "windows_services.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The C++ runtime's exit registration, tied to this module by its handle, so that the
// detach runs at dlclose and is gone afterwards. std::atexit does the same only when
// it is linked statically; a sanitizer runtime that interposes it registers the
// handler for the process, which would then call into an unloaded module at exit.
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* module);
extern "C" void* __dso_handle;

namespace {

HINSTANCE thisModule = nullptr;

void Detach(void*) { DllMain(thisModule, DLL_PROCESS_DETACH, nullptr); }

__attribute__((constructor)) void Attach() {
  thisModule = KavroModuleOfAddress(reinterpret_cast<const void*>(&Attach));
  DllMain(thisModule, DLL_PROCESS_ATTACH, nullptr);
  __cxa_atexit(Detach, nullptr, &__dso_handle);
}

}  // namespace
