// The exports of every component module of the framework, and their pointer types for
// hosts that look them up with GetProcAddress. Ordinals: 1 CreateComponent,
// 2 SetDLLRegistry, 3 KavroDllFreeMap, 4 KavroDllCanUnloadNow, 5 SetFactoryHandle,
// 6 KavroSetDllSafe, 7 GetComponentIDs. Each is a C function in the cdecl convention,
// and this header compiles as C as well as C++. A C host sees a component as an opaque
// KavroComponent; it may call the component's slots through its table with
// KAVRO_THISCALL function pointers (calling_convention.h), in the order the C++
// interfaces declare them.
//
// No exception crosses the module boundary. The exports are noexcept, and so are the
// creators behind CreateComponent (ComponentCreator): each catches what it calls can
// throw and reports a failure as its result (null, 0) and a message. Component
// operations keep the same rule: TComponentImpl::Release stops at any exception from a
// final release, and an operation written without a guard calls nothing that throws.
#pragma once

#include <stdint.h>

#include "calling_convention.h"
#include "export.h"
#include "windows_types.h"

#ifdef __cplusplus
#include "component.h"

typedef Kavro::IComponent KavroComponent;
#define KAVRO_NOEXCEPT noexcept
extern "C" {
#else
typedef struct KavroComponent KavroComponent;
#define KAVRO_NOEXCEPT
#endif

KAVRO_EXPORT KavroComponent* KAVRO_CDECL CreateComponent(uint32_t componentId,
                                                         uint32_t creatorId) KAVRO_NOEXCEPT;
KAVRO_EXPORT int32_t KAVRO_CDECL SetDLLRegistry(const char* path) KAVRO_NOEXCEPT;
KAVRO_EXPORT void KAVRO_CDECL KavroDllFreeMap(void) KAVRO_NOEXCEPT;
KAVRO_EXPORT int32_t KAVRO_CDECL KavroDllCanUnloadNow(void) KAVRO_NOEXCEPT;
KAVRO_EXPORT HMODULE KAVRO_CDECL SetFactoryHandle(HMODULE module) KAVRO_NOEXCEPT;
KAVRO_EXPORT int32_t KAVRO_CDECL KavroSetDllSafe(int32_t value) KAVRO_NOEXCEPT;
KAVRO_EXPORT uint32_t KAVRO_CDECL GetComponentIDs(uint32_t* ids, int32_t maxCount) KAVRO_NOEXCEPT;

#ifdef __cplusplus
}

namespace Kavro {
using CreateComponentFn = IComponent*(KAVRO_CDECL*)(uint32_t componentId, uint32_t creatorId);
using SetDLLRegistryFn = int32_t(KAVRO_CDECL*)(const char* path);
using KavroDllFreeMapFn = void(KAVRO_CDECL*)();
using KavroDllCanUnloadNowFn = int32_t(KAVRO_CDECL*)();
using SetFactoryHandleFn = HMODULE(KAVRO_CDECL*)(HMODULE module);
using KavroSetDllSafeFn = int32_t(KAVRO_CDECL*)(int32_t value);
using GetComponentIDsFn = uint32_t(KAVRO_CDECL*)(uint32_t* ids, int32_t maxCount);
}  // namespace Kavro
#endif
