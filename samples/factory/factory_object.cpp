/*
 * Forwards the factory's operations to the FactoryService in service_ and turns a standard
 * exception into that operation's failure value. A call on a client and one on the factory reach
 * the same settings, client map and log file.
 */
#include "factory_object.h"

#include <exception>

#include "factory_service.h"

// Every operation is an entry from another module: nothing the standard library throws
// may leave it.

namespace Quorvel {

Kavro::IKavroComponentFactory* FactoryObject::QueryComponent(uint32_t componentId,
                                                             const char* registryPath) {
  try {
    return service_.Query(componentId, registryPath);
  } catch (const std::exception&) {
    return nullptr;
  }
}

int32_t FactoryObject::BindLogClient(const char* /*text*/, int32_t /*moduleId*/, void* logHelper,
                                     int32_t* fileOutputFlag, Kavro::LogFileRecord** record) {
  try {
    return service_.Bind(logHelper, fileOutputFlag, record);
  } catch (const std::exception&) {
    // Bind does everything that can throw before it writes through the caller's pointers, so 0
    // means that none of the three outputs changed.
    return 0;
  }
}

int32_t FactoryObject::OnModuleIdle(HINSTANCE module) {
  try {
    return service_.NoticeIdle(module);
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t FactoryObject::RegisterInstance(uint32_t componentId, Kavro::IComponent* instance) {
  try {
    return service_.NoticeRegistered(componentId, instance);
  } catch (const std::exception&) {
    // The debugger may have the notice already: Notice sends it there before it reads settings or
    // opens the log.
    return 0;
  }
}

int32_t FactoryObject::IsHeldInstance(IKavroComponentFactory* component) {
  try {
    return service_.IsHeld(component);
  } catch (const std::exception&) {
    return 0;
  }
}

HANDLE FactoryObject::RotateLogFile() {
  try {
    return service_.Rotate();
  } catch (const std::exception&) {
    return INVALID_HANDLE_VALUE;
  }
}

}  // namespace Quorvel
