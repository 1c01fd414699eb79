// The module's one export.
#include <exception>

#include "factory_service.h"
#include "kavro/export.h"
#include "kavro/exports.h"

// The factory component for component ID 361, whatever the creator ID; null for any
// other ID.
extern "C" KAVRO_EXPORT Kavro::IComponent* KAVRO_CDECL
CreateComponent(uint32_t componentId, uint32_t /*creatorId*/) noexcept {
  if (componentId != Quorvel::kFactoryComponentId) return nullptr;
  try {
    return &Quorvel::TheService().factory();
  } catch (const std::exception&) {
    return nullptr;
  }
}
