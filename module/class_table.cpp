#include "class_table.h"

#include "kavro/exports.h"
#include "module/base/module_state.h"

namespace Kavro {
namespace {

// Zero-initialised storage: a count of 0 is the empty table, usable before any static
// initialiser has run. Guarded by the module lock.
ComponentClassEntry classTable[kClassTableSize];
uint32_t classCount = 0;

}  // namespace

void RegisterComponentClass(uint32_t componentId, ComponentCreator creator,
                            CurrentInstanceCheck isCurrent) noexcept {
  ModuleLockGuard lock;
  if (classCount < kClassTableSize && componentId != 0 && creator != nullptr) {
    classTable[classCount] = {componentId, creator, isCurrent};
    ++classCount;
  }
}

const ComponentClassEntry* FindComponentClass(uint32_t componentId) {
  ModuleLockGuard lock;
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

using namespace Kavro;

// A null `ids` writes nothing whatever maxCount says, so a host that asks for the count
// with a null buffer never makes the module write through it.
extern "C" uint32_t GetComponentIDs(uint32_t* ids, int32_t maxCount) {
  ModuleLockGuard lock;
  if (ids != nullptr) {
    for (uint32_t i = 0; i < classCount && static_cast<int64_t>(i) < maxCount; ++i) {
      ids[i] = classTable[i].componentId;
    }
  }
  return classCount;
}
