// The exports of every component module of the framework, and their pointer types for
// hosts that look them up with GetProcAddress. Ordinals: 1 CreateComponent,
// 2 SetDLLRegistry, 3 KavroDllFreeMap, 4 KavroDllCanUnloadNow, 5 SetFactoryHandle,
// 6 KavroSetDllSafe, 7 GetComponentIDs.
#pragma once

#include <stdint.h>

#include "component.h"
#include "platform.h"

extern "C" {
KAVRO_EXPORT Kavro::IComponent* CreateComponent(uint32_t componentId, uint32_t creatorId);
KAVRO_EXPORT int32_t SetDLLRegistry(const char* path);
KAVRO_EXPORT void KavroDllFreeMap();
KAVRO_EXPORT int32_t KavroDllCanUnloadNow();
KAVRO_EXPORT HMODULE SetFactoryHandle(HMODULE module);
KAVRO_EXPORT int32_t KavroSetDllSafe(int32_t value);
KAVRO_EXPORT uint32_t GetComponentIDs(uint32_t* ids, int32_t maxCount);
}

namespace Kavro {
using CreateComponentFn = IComponent* (*)(uint32_t componentId, uint32_t creatorId);
using SetDLLRegistryFn = int32_t (*)(const char* path);
using KavroDllFreeMapFn = void (*)();
using KavroDllCanUnloadNowFn = int32_t (*)();
using SetFactoryHandleFn = HMODULE (*)(HMODULE module);
using KavroSetDllSafeFn = int32_t (*)(int32_t value);
using GetComponentIDsFn = uint32_t (*)(uint32_t* ids, int32_t maxCount);
}  // namespace Kavro
