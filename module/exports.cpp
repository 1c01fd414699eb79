// The module's C interface, whole: the seven exports (ordinals in exports.def.in), each
// a thin call into the module shell or the module context. No exception leaves them:
// what they call throws nothing.
#include "kavro/exports.h"
#include "class_table.h"
#include "component_registry.h"
#include "context/module_context.h"
#include "create_component.h"
#include "free_map.h"

extern "C" Kavro::IComponent* KAVRO_CDECL CreateComponent(uint32_t componentId,
                                                          uint32_t creatorId) noexcept {
  return Kavro::CreateAndRecordComponent(componentId, creatorId);
}

extern "C" int32_t KAVRO_CDECL SetDLLRegistry(const char* path) noexcept {
  Kavro::moduleContext.SetRegistryPath(path);
  return 0;
}

extern "C" void KAVRO_CDECL KavroDllFreeMap() noexcept { Kavro::ReleaseAutoFreeComponents(); }

extern "C" int32_t KAVRO_CDECL KavroDllCanUnloadNow() noexcept {
  return Kavro::IsRegistryEmpty() ? 1 : 0;
}

extern "C" HMODULE KAVRO_CDECL SetFactoryHandle(HMODULE module) noexcept {
  Kavro::moduleContext.SetFactoryModule(module);
  return module;
}

extern "C" int32_t KAVRO_CDECL KavroSetDllSafe(int32_t value) noexcept {
  Kavro::moduleContext.SetDllSafeFlag(value);
  return value;
}

extern "C" uint32_t KAVRO_CDECL GetComponentIDs(uint32_t* ids, int32_t maxCount) noexcept {
  return Kavro::CopyComponentIds(ids, maxCount);
}
