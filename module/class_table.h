// The component class table: which component IDs the module creates, and with which
// creator. Filled during static initialisation by one ComponentClassRegistrar per class.
#pragma once

#include <stdint.h>

#include "kavro/component.h"

namespace Kavro {

// Provides an instance (new or shared, as the class decides), or null. No exception
// leaves a creator, as its type says, so CreateComponent calls it as it is.
using ComponentCreator = IComponent* (*)() noexcept;

// For a class whose creator hands out one shared instance: whether `component`, which
// the creator returned, is still that instance. Asked under the module lock, which the
// instance's destruction holds too, and never touches the object, which may be gone.
using CurrentInstanceCheck = bool (*)(const IComponent* component) noexcept;

struct ComponentClassEntry {
  uint32_t componentId;            // never 0
  ComponentCreator creator;        // never null
  CurrentInstanceCheck isCurrent;  // null for a creator that makes a new instance each time
};

constexpr uint32_t kClassTableSize = 512;

// Appends a class; a full table, an ID of 0 and a null creator are ignored silently.
// An ID registered twice gets a second entry that lookups never reach.
void RegisterComponentClass(uint32_t componentId, ComponentCreator creator,
                            CurrentInstanceCheck isCurrent = nullptr) noexcept;

// The first entry with this ID, or null. Entries never change once registered.
const ComponentClassEntry* FindComponentClass(uint32_t componentId);
// The creator of the first entry with this ID, or null.
ComponentCreator FindComponentCreator(uint32_t componentId);

// GetComponentIDs: writes the IDs of the first min(count, maxCount) classes, in
// registration order, to ids[0] onward, and returns the count of registered classes.
uint32_t CopyComponentIds(uint32_t* ids, int32_t maxCount) noexcept;

// Registers its class while statics are initialised, before the host can call in:
//   static ComponentClassRegistrar registrar(3, CreateHoardex, IsCurrentAllocator);
class ComponentClassRegistrar {
 public:
  ComponentClassRegistrar(uint32_t componentId, ComponentCreator creator,
                          CurrentInstanceCheck isCurrent = nullptr) noexcept {
    RegisterComponentClass(componentId, creator, isCurrent);
  }
};

}  // namespace Kavro
