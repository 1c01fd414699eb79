#include "class_table.h"

#include "context/module_context.h"

namespace Kavro {
namespace {

// Zero-initialised storage: a count of 0 is the empty table, usable before any static
// initialiser has run.
ComponentClassEntry classTable[kClassTableSize] KAVRO_GUARDED_BY(moduleContext);
uint32_t classCount KAVRO_GUARDED_BY(moduleContext) = 0;

}  // namespace

void RegisterComponentClass(uint32_t componentId, ComponentCreator creator,
                            CurrentInstanceCheck isCurrent) noexcept {
  ScopedLock lock(moduleContext);
  if (classCount < kClassTableSize && componentId != 0 && creator != nullptr) {
    classTable[classCount] = {componentId, creator, isCurrent};
    ++classCount;
  }
}

const ComponentClassEntry* FindComponentClass(uint32_t componentId) {
  ScopedLock lock(moduleContext);
  for (uint32_t i = 0; i < classCount; ++i) {
    if (classTable[i].componentId == componentId) return &classTable[i];
  }
  return nullptr;
}

ComponentCreator FindComponentCreator(uint32_t componentId) {
  const ComponentClassEntry* const entry = FindComponentClass(componentId);
  return entry != nullptr ? entry->creator : nullptr;
}

// A null `ids` writes nothing whatever maxCount says, so a host that asks for the count
// with a null buffer never makes the module write through it.
uint32_t CopyComponentIds(uint32_t* ids, int32_t maxCount) noexcept {
  ScopedLock lock(moduleContext);
  const uint32_t count = classCount;
  if (ids != nullptr) {
    for (uint32_t i = 0; i < count && static_cast<int64_t>(i) < maxCount; ++i) {
      ids[i] = classTable[i].componentId;
    }
  }
  return count;
}

}  // namespace Kavro
