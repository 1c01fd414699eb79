#include "create_component.h"

#include "class_table.h"
#include "component_registry.h"
#include "context/debug_message.h"
#include "context/module_context.h"

namespace Kavro {
namespace {

void ReportCreationFailure(uint32_t componentId, uint32_t creatorId) {
  OutputDebugMessage("Kavro[Error]: ComponentID=%d CreatorID=%u", static_cast<int>(componentId),
                     creatorId);
}

}  // namespace

IComponent* CreateAndRecordComponent(uint32_t componentId, uint32_t creatorId) noexcept {
  const ComponentClassEntry* const entry = FindComponentClass(componentId);
  if (entry == nullptr) {
    OutputDebugMessage("Kavro[Error]: Can't find the factory method of Component\n");
    ReportCreationFailure(componentId, creatorId);
    return nullptr;
  }
  for (;;) {
    IComponent* const component = entry->creator();  // without the module lock
    if (component == nullptr) {
      OutputDebugMessage("Kavro[Error]:CreateComponent method return NULL.\n");
      ReportCreationFailure(componentId, creatorId);
      return nullptr;
    }
    bool recorded;
    {
      ScopedLock lock(moduleContext);
      // A shared instance may have been destroyed, and its record dropped, since its
      // creator handed it out: it is neither recorded nor handed out, and the creator,
      // which no longer hands it out, is asked again. A check that passes here holds
      // until the record is made, as the destruction waits for the module lock.
      if (entry->isCurrent != nullptr && !entry->isCurrent(component)) continue;
      recorded = RecordComponent({componentId, creatorId, component});
    }
    if (!recorded) {
      // A component the registry cannot hold is not handed out: the module could report
      // itself unloadable while the host still used it. It is not released either,
      // since the creator may share it; a later request records it once memory is back.
      OutputDebugMessage("Kavro[Error]: No memory to record the component.\n");
      ReportCreationFailure(componentId, creatorId);
      return nullptr;
    }
    return component;
  }
}

}  // namespace Kavro
