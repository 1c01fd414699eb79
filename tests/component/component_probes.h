// The probes that the component test module exports beside the framework's exports.
// Tests reach them through GetProcAddress on the loaded module, never by linking it.
#pragma once

#include <stdint.h>

#include "kavro/component.h"
#include "kavro/export.h"
#include "platform.h"

extern "C" {

// The module's journal: one entry per event, "<event> <tag>" (see the module's source).
KAVRO_EXPORT int32_t ProbeJournalCount();
KAVRO_EXPORT const char* ProbeJournalEntry(int32_t index);
KAVRO_EXPORT void ProbeClearJournal();
// Names `component` in later journal entries, until it is destroyed.
KAVRO_EXPORT void ProbeTag(Kavro::IComponent* component, const char* tag);

// The module shell, reached directly.
KAVRO_EXPORT void ProbeUnregister(Kavro::IComponent* component, int32_t notify);
KAVRO_EXPORT int32_t ProbeIsRecorded(Kavro::IComponent* component);
KAVRO_EXPORT HINSTANCE ProbeModuleInstance();
KAVRO_EXPORT void ProbeTakeModuleLock();

// On components of class 30.
KAVRO_EXPORT void ProbeHoldAlive(Kavro::IComponent* component, int32_t value);
KAVRO_EXPORT void ProbeThrowInFinalRelease(Kavro::IComponent* component, int32_t value);
KAVRO_EXPORT int32_t ProbeAdoptMapChild(Kavro::IComponent* component, int32_t key, const char* tag);
KAVRO_EXPORT int32_t ProbeAdoptListChild(Kavro::IComponent* component, const char* tag);
KAVRO_EXPORT void ProbeAddNullChildren(Kavro::IComponent* component);
KAVRO_EXPORT void ProbeDeleteDirectly(Kavro::IComponent* component);
KAVRO_EXPORT void ProbeDeleteDirectlyWhileUnwinding(Kavro::IComponent* component);

// On the class with one shared instance (class 50): runs `hook` once, inside the next
// creation's creator, after it chose the instance and before it hands it out; the
// instance the creator hands out now (null once its final release has begun).
KAVRO_EXPORT void ProbeSetSharedCreatorHook(void (*hook)(void*), void* context);
KAVRO_EXPORT Kavro::IComponent* ProbeCurrentShared();

// Runs `hook` once, on the freeing thread, right after the next journaled component's
// memory is freed (inside its deletion, before its Release goes on).
KAVRO_EXPORT void ProbeSetHookAfterFree(void (*hook)(void*), void* context);
}

// Component classes of the test module.
namespace kavro_test {
constexpr uint32_t kFreeableId = 20;     // auto-free scan classes: ends on Release(0)
constexpr uint32_t kForcedOnlyId = 21;   //   ignores Release(0)
constexpr uint32_t kProbeId = 30;        // release protocol, children, hold
constexpr uint32_t kUnbuildableId = 31;  // its constructor throws
constexpr uint32_t kSlotProbeId = 40;    // an IHoardex class, class constant 5
constexpr uint32_t kSharedId = 50;       // one shared instance, as the allocator keeps
constexpr uint32_t kFactoryLikeId = 361;
}  // namespace kavro_test
