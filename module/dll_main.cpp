#include "component_registry.h"
#include "context/module_context.h"
#include "platform.h"

namespace Kavro {

// Lists the components still alive, then deletes the module lock. The registry itself
// is discarded later, by static teardown.
void CloseModule() {
  if (!moduleContext.IsModuleLockInitialised()) return;
  ReportLeakedComponents();
  moduleContext.DeleteModuleLock();
}

}  // namespace Kavro

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      Kavro::moduleContext.SetModuleInstance(instance);
      Kavro::moduleContext.InitModuleLockAndSetDllSafe();
      break;
    case DLL_PROCESS_DETACH: Kavro::CloseModule(); break;
    default: break;
  }
  return TRUE;
}
