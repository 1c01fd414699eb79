#include "component_registry.h"
#include "context/module_context.h"
#include "kavro/exports.h"

// Releases every recorded component whose auto-free flag is set. A release may remove
// other records as well as its own, so after any record disappears the scan starts
// again from the lowest address rather than trusting a position in the map; records
// that survive are passed over, and each restart follows at least one removal.
extern "C" void KAVRO_CDECL KavroDllFreeMap() noexcept {
  Kavro::ScopedLock lock(Kavro::moduleLock);
  const Kavro::ComponentRecord* current = Kavro::FirstComponentRecord();
  while (current != nullptr) {
    Kavro::IComponent* const key = current->component;
    if (key->GetAutoFree() != 0) key->Release(0);
    current = Kavro::IsComponentRecorded(key) ? Kavro::NextComponentRecord(key)
                                              : Kavro::FirstComponentRecord();
  }
}
