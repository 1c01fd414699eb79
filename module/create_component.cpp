#include "class_table.h"
#include "component_registry.h"
#include "context/debug_message.h"
#include "context/module_context.h"
#include "kavro/exports.h"

namespace Kavro {
namespace {

void ReportCreationFailure(uint32_t componentId, uint32_t creatorId) {
  OutputDebugMessage("Kavro[Error]: ComponentID=%d CreatorID=%u", static_cast<int>(componentId),
                     creatorId);
}

}  // namespace
}  // namespace Kavro

extern "C" Kavro::IComponent* KAVRO_CDECL CreateComponent(uint32_t componentId,
                                                          uint32_t creatorId) noexcept {
  const Kavro::ComponentClassEntry* const entry = Kavro::FindComponentClass(componentId);
  if (entry == nullptr) {
    Kavro::OutputDebugMessage("Kavro[Error]: Can't find the factory method of Component\n");
    Kavro::ReportCreationFailure(componentId, creatorId);
    return nullptr;
  }
  for (;;) {
    Kavro::IComponent* const component = entry->creator();  // without the module lock
    if (component == nullptr) {
      Kavro::OutputDebugMessage("Kavro[Error]:CreateComponent method return NULL.\n");
      Kavro::ReportCreationFailure(componentId, creatorId);
      return nullptr;
    }
    bool recorded;
    {
      Kavro::ScopedLock lock(Kavro::moduleLock);
      // A shared instance may have been destroyed, and its record dropped, since its
      // creator handed it out: it is neither recorded nor handed out, and the creator,
      // which no longer hands it out, is asked again. A check that passes here holds
      // until the record is made, as the destruction waits for the module lock.
      if (entry->isCurrent != nullptr && !entry->isCurrent(component)) continue;
      recorded = Kavro::RecordComponent({componentId, creatorId, component});
    }
    if (!recorded) {
      // A component the registry cannot hold is not handed out: the module could report
      // itself unloadable while the host still used it. It is not released either,
      // since the creator may share it; a later request records it once memory is back.
      Kavro::OutputDebugMessage("Kavro[Error]: No memory to record the component.\n");
      Kavro::ReportCreationFailure(componentId, creatorId);
      return nullptr;
    }
    return component;
  }
}
