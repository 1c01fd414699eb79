#include "component_registry.h"
#include "context/module_context.h"
#include "platform.h"

namespace Kavro {

// Lists the components still alive, then deletes the module lock. The registry itself
// is discarded later, by static teardown.
void CloseModule() {
  if (IsModuleLockInitialised() == 0) return;
  ReportLeakedComponents();
  DeleteModuleLock();
}

}  // namespace Kavro

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      Kavro::SetModuleInstance(instance);
      Kavro::InitModuleLock();
      break;
    case DLL_PROCESS_DETACH: Kavro::CloseModule(); break;
    default: break;
  }
  return TRUE;
}
