// StressTest.dll: see stress_module.h.
#include "stress_module.h"

#include <atomic>

#include "component/component_impl.h"
#include "component/new_component.h"
#include "log/log_help.h"
#include "module/class_table.h"

namespace {

using Kavro::IComponent;
using Kavro::TComponentImpl;
using Kavro::TLogHelp;

// These counters belong to the loaded module, not to a component, and are atomic because creators
// and KavroDllFreeMap touch them from several threads at once.
std::atomic<int64_t> created{0};
std::atomic<int64_t> finallyReleased{0};
std::atomic<int64_t> destroyed{0};

// Ends on Release(0) as on Release(1): KavroDllFreeMap frees it once it is auto-free.
class CStressComponent final
    : public TComponentImpl<IComponent, CStressComponent, kavro_test::kStressComponentId, 1,
                            Kavro::ReleasePolicy::kAnyRelease> {
 public:
  // Counted apart from FinalRelease, so a component that was finally released twice, or released
  // but never deleted, leaves the two totals unequal.
  ~CStressComponent() override { destroyed.fetch_add(1); }
  void FinalRelease() override { finallyReleased.fetch_add(1); }
};

class CStressLogger final
    : public TComponentImpl<IComponent, CStressLogger, kavro_test::kStressLoggerId, 1,
                            Kavro::ReleasePolicy::kForcedOnly>,
      public TLogHelp<CStressLogger, kavro_test::kStressLoggerModuleId> {
 public:
  void FinalRelease() override {}
};

IComponent* CreateStressComponent() noexcept {
  IComponent* component = Kavro::NewComponent<CStressComponent>();
  // A failed creation is not counted, since no FinalRelease or destructor would ever match it.
  if (component != nullptr) created.fetch_add(1);
  return component;
}

IComponent* CreateStressLogger() noexcept { return Kavro::NewComponent<CStressLogger>(); }

Kavro::ComponentClassRegistrar componentClass(kavro_test::kStressComponentId,
                                              CreateStressComponent);
Kavro::ComponentClassRegistrar loggerClass(kavro_test::kStressLoggerId, CreateStressLogger);

}  // namespace

// Three separate loads, not one snapshot: the totals agree only once no thread is creating or
// releasing components.
void StressComponentCounts(int64_t* createdCount, int64_t* finalCount, int64_t* destroyedCount) {
  *createdCount = created.load();
  *finalCount = finallyReleased.load();
  *destroyedCount = destroyed.load();
}

void StressLog(IComponent* logger, const char* text) {
  // The cast is unchecked, so `logger` must come from CreateStressLogger. Passing `text` as an
  // argument keeps percent signs in it literal.
  static_cast<CStressLogger*>(logger)->LogError("%s", text);
}
