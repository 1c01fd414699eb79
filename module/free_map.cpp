#include "free_map.h"

#include "component_registry.h"
#include "context/module_context.h"

namespace Kavro {

// Releases every recorded component whose auto-free flag is set. A release may remove
// other records as well as its own, so after any record disappears the scan starts
// again from the lowest address rather than trusting a position in the map; records
// that survive are passed over, and each restart follows at least one removal.
void ReleaseAutoFreeComponents() noexcept {
  ScopedLock lock(moduleContext);
  const ComponentRecord* current = FirstComponentRecord();
  while (current != nullptr) {
    IComponent* const key = current->component;
    if (key->GetAutoFree() != 0) key->Release(0);
    current = IsComponentRecorded(key) ? NextComponentRecord(key) : FirstComponentRecord();
  }
}

}  // namespace Kavro
