// The live-component registry: every component handed out by CreateComponent, keyed by
// its address, until its release removes it. Guarded by the module lock, except the
// size that KavroDllCanUnloadNow reads without it.
#pragma once

#include <stdint.h>

#include "kavro/component.h"

namespace Kavro {

struct ComponentRecord {
  uint32_t componentId;
  uint32_t creatorId;
  IComponent* component;  // always the record's key
};

// REQUIRES: the module lock, for all but RegisteredComponentCount.
//
// Sets the record of record.component, inserting it or overwriting the one held.
// Returns false when no memory is left for a new record; the registry is unchanged.
bool RecordComponent(const ComponentRecord& record);
// Erases the record of `component`; false when there is none.
bool EraseComponent(const IComponent* component);
bool IsComponentRecorded(const IComponent* component);
// The record with the lowest address, or the first above `component`; null past the end.
const ComponentRecord* FirstComponentRecord();
const ComponentRecord* NextComponentRecord(const IComponent* component);
uint32_t RegisteredComponentCount();

// Lists the recorded components, lowest address first, between separator lines.
// Prints nothing when the registry is empty.
void ReportLeakedComponents();

}  // namespace Kavro
