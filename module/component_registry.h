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
bool RecordComponent(const ComponentRecord& record) KAVRO_REQUIRES(moduleContext);
// Erases the record of `component`; false when there is none.
bool EraseComponent(const IComponent* component) KAVRO_REQUIRES(moduleContext);
bool IsComponentRecorded(const IComponent* component) KAVRO_REQUIRES(moduleContext);
// The record with the lowest address, or the first above `component`; null past the end.
const ComponentRecord* FirstComponentRecord() KAVRO_REQUIRES(moduleContext);
const ComponentRecord* NextComponentRecord(const IComponent* component)
    KAVRO_REQUIRES(moduleContext);
// KavroDllCanUnloadNow: whether no record is left. Read without the lock, from a count
// kept beside the records: the answer may be out of date by the time it is used.
bool IsRegistryEmpty();

// Lists the recorded components, lowest address first, between separator lines.
// Prints nothing when the registry is empty.
void ReportLeakedComponents();

}  // namespace Kavro
