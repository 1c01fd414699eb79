// The live-component registry: every component handed out by CreateComponent, keyed by
// its address, until its release removes it. Guarded by the module lock, except the
// size that KavroDllCanUnloadNow reads without it.
#pragma once

#include <stdint.h>

#include "context/module_context.h"
#include "kavro/component.h"

namespace Kavro {

struct ComponentRecord {
  uint32_t componentId;
  uint32_t creatorId;
  IComponent* component;  // always the record's key
};

// Sets the record of record.component, inserting it or overwriting the one held.
// Returns false when no memory is left for a new record; the registry is unchanged.
bool RecordComponent(const ComponentRecord& record) KAVRO_REQUIRES(moduleLock);
// Erases the record of `component`; false when there is none.
bool EraseComponent(const IComponent* component) KAVRO_REQUIRES(moduleLock);
bool IsComponentRecorded(const IComponent* component) KAVRO_REQUIRES(moduleLock);
// The record with the lowest address, or the first above `component`; null past the end.
const ComponentRecord* FirstComponentRecord() KAVRO_REQUIRES(moduleLock);
const ComponentRecord* NextComponentRecord(const IComponent* component) KAVRO_REQUIRES(moduleLock);
// Read without the lock: the count may be out of date by the time it is used.
uint32_t RegisteredComponentCount();

// Lists the recorded components, lowest address first, between separator lines.
// Prints nothing when the registry is empty.
void ReportLeakedComponents();

}  // namespace Kavro
