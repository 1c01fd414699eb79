#include "class_table.h"

#include "context/module_context.h"
#include "kavro/exports.h"

namespace Kavro {
namespace {

// Zero-initialised storage: a count of 0 is the empty table, usable before any static
// initialiser has run.
ComponentClassEntry classTable[kClassTableSize] KAVRO_GUARDED_BY(moduleLock);
uint32_t classCount KAVRO_GUARDED_BY(moduleLock) = 0;

}  // namespace

void RegisterComponentClass(uint32_t componentId, ComponentCreator creator,
                            CurrentInstanceCheck isCurrent) noexcept {
  ScopedLock lock(moduleLock);
  if (classCount < kClassTableSize && componentId != 0 && creator != nullptr) {
    classTable[classCount] = {componentId, creator, isCurrent};
    ++classCount;
  }
}

const ComponentClassEntry* FindComponentClass(uint32_t componentId) {
  ScopedLock lock(moduleLock);
  for (uint32_t i = 0; i < classCount; ++i) {
    if (classTable[i].componentId == componentId) return &classTable[i];
  }
  return nullptr;
}

ComponentCreator FindComponentCreator(uint32_t componentId) {
  const ComponentClassEntry* const entry = FindComponentClass(componentId);
  return entry != nullptr ? entry->creator : nullptr;
}

}  // namespace Kavro

// A null `ids` writes nothing whatever maxCount says, so a host that asks for the count
// with a null buffer never makes the module write through it.
extern "C" uint32_t KAVRO_CDECL GetComponentIDs(uint32_t* ids, int32_t maxCount) noexcept {
  Kavro::ScopedLock lock(Kavro::moduleLock);
  const uint32_t count = Kavro::classCount;
  if (ids != nullptr) {
    for (uint32_t i = 0; i < count && static_cast<int64_t>(i) < maxCount; ++i) {
      ids[i] = Kavro::classTable[i].componentId;
    }
  }
  return count;
}
