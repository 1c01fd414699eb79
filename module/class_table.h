// The component class table: which component IDs the module creates, and with which
// creator. Filled during static initialisation by one ComponentClassRegistrar per class.
#pragma once

#include <stdint.h>

#include "kavro/component.h"

namespace Kavro {

// Provides an instance (new or shared, as the class decides), or null.
using ComponentCreator = IComponent* (*)();

struct ComponentClassEntry {
  uint32_t componentId;      // never 0
  ComponentCreator creator;  // never null
};

constexpr uint32_t kClassTableSize = 512;

// Appends a class; a full table, an ID of 0 and a null creator are ignored silently.
// An ID registered twice gets a second entry that lookups never reach.
void RegisterComponentClass(uint32_t componentId, ComponentCreator creator) noexcept;

// The creator of the first entry with this ID, or null.
ComponentCreator FindComponentCreator(uint32_t componentId);

// Registers its class while statics are initialised, before the host can call in:
//   static ComponentClassRegistrar registrar(3, CreateHoardex);
class ComponentClassRegistrar {
 public:
  ComponentClassRegistrar(uint32_t componentId, ComponentCreator creator) noexcept {
    RegisterComponentClass(componentId, creator);
  }
};

}  // namespace Kavro
