// A component module for the module shell's tests: a few component classes with the
// creators the tests need, and probes into the module state.
#include <cstring>

#include "context/debug_message.h"
#include "context/module_context.h"
#include "kavro/component.h"
#include "kavro/export.h"
#include "module/class_table.h"

namespace {

using Kavro::IComponent;

// A component the shell only records; the shell never calls it during creation.
class PlainComponent : public IComponent {
 public:
  explicit PlainComponent(uint32_t id) : id_(id) {}
  uint32_t GetComponentID() override { return id_; }
  int32_t GetClassConstant() override { return 1; }
  void Release(int) override {}
  int32_t GetAutoFree() override { return 0; }
  void SetAutoFree(int) override {}
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}

 private:
  uint32_t id_;
};

constexpr uint32_t kSharedId = 10;
constexpr uint32_t kNullId = 11;
constexpr uint32_t kTwiceId = 12;
constexpr uint32_t kPoolId = 13;

PlainComponent shared(kSharedId);
PlainComponent twiceFirst(kTwiceId);
PlainComponent twiceSecond(kTwiceId);
PlainComponent pool[3] = {PlainComponent(kPoolId), PlainComponent(kPoolId),
                          PlainComponent(kPoolId)};
int poolNext = 0;

IComponent* CreateShared() noexcept { return &shared; }
IComponent* CreateNull() noexcept { return nullptr; }
IComponent* CreateTwiceFirst() noexcept { return &twiceFirst; }
IComponent* CreateTwiceSecond() noexcept { return &twiceSecond; }
// Hands out the pool's members in the order the test asked for with ProbeSetPoolOrder.
int poolOrder[3] = {0, 1, 2};
IComponent* CreateFromPool() noexcept {
  return poolNext < 3 ? &pool[poolOrder[poolNext++]] : nullptr;
}

Kavro::ComponentClassRegistrar sharedClass(kSharedId, CreateShared);
Kavro::ComponentClassRegistrar nullClass(kNullId, CreateNull);
Kavro::ComponentClassRegistrar twiceClassFirst(kTwiceId, CreateTwiceFirst);
Kavro::ComponentClassRegistrar twiceClassSecond(kTwiceId, CreateTwiceSecond);
Kavro::ComponentClassRegistrar poolClass(kPoolId, CreateFromPool);

}  // namespace

extern "C" {

KAVRO_EXPORT int32_t ProbeDllSafeFlag() { return Kavro::moduleContext.DllSafeFlag(); }
KAVRO_EXPORT int32_t ProbeLockInitialised() {
  return Kavro::moduleContext.IsModuleLockInitialised() ? 1 : 0;
}
KAVRO_EXPORT uint32_t ProbeFactoryComponentId() { return Kavro::GetFactoryComponentID(); }
KAVRO_EXPORT const char* ProbeRegistryPath() {
  Kavro::ScopedLock lock(Kavro::moduleContext);
  return Kavro::moduleContext.RegistryPath();
}
KAVRO_EXPORT void ProbeOutputDebugMessage(const char* text) {
  Kavro::OutputDebugMessage("%s", text);
}

// Registers `count` classes of ID `id` with the shared creator, or with a null creator.
KAVRO_EXPORT void ProbeRegisterClasses(uint32_t id, int32_t count, int32_t nullCreator) {
  for (int32_t i = 0; i < count; ++i) {
    Kavro::RegisterComponentClass(id, nullCreator != 0 ? nullptr : CreateShared);
  }
}

// Which instance the creator that FindComponentCreator finds for `id` hands out.
KAVRO_EXPORT IComponent* ProbeCreateThroughFoundCreator(uint32_t id) {
  const Kavro::ComponentCreator creator = Kavro::FindComponentCreator(id);
  return creator != nullptr ? creator() : nullptr;
}

KAVRO_EXPORT IComponent* ProbeTwiceFirst() { return &twiceFirst; }
KAVRO_EXPORT IComponent* ProbePoolMember(int32_t index) { return &pool[index]; }
KAVRO_EXPORT void ProbeSetPoolOrder(int32_t first, int32_t second, int32_t third) {
  poolOrder[0] = first;
  poolOrder[1] = second;
  poolOrder[2] = third;
  poolNext = 0;
}

// Holds the module lock while `inside` runs, entering it twice: the analysis takes no
// lock as recursive, and this one is entered again on purpose.
KAVRO_EXPORT void ProbeWithModuleLockTwice(void (*inside)(void*),
                                           void* context) KAVRO_NO_THREAD_SAFETY_ANALYSIS {
  Kavro::ScopedLock outer(Kavro::moduleContext);
  Kavro::ScopedLock inner(Kavro::moduleContext);
  inside(context);
}
}
