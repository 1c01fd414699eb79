// A component module for the component base's tests: classes on the implementation
// template, a journal of what happens to them, and probes into the module shell.
//
// Journal entries read "<event> <tag>", the tag being what ProbeTag gave the object
// (its address in upper-case hexadecimal until then), or the child's own tag:
//   "GetAutoFree A"  "Release(0) A"   (journaled classes only)
//   "FinalRelease A"  "destroyed A"  "delete child M5"
//   "Alloc 7 16"  "Free"             (the IHoardex class)
#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "component/component_impl.h"
#include "component/new_component.h"
#include "component_probes.h"
#include "context/debug_message.h"
#include "context/module_context.h"
#include "kavro/export.h"
#include "kavro/hoardex.h"
#include "module/class_table.h"
#include "module/component_registry.h"
#include "module/unregister_component.h"

namespace {

using Kavro::IComponent;
using Kavro::IHoardex;
using Kavro::IKavroChild;
using Kavro::ReleasePolicy;
using Kavro::TComponentImpl;

std::mutex journalMutex;
std::vector<std::string> journal;
std::map<const IComponent*, std::string> tags;

void Journal(const std::string& entry) {
  std::lock_guard<std::mutex> lock(journalMutex);
  journal.push_back(entry);
}

std::string TagOf(const IComponent* component) {
  std::lock_guard<std::mutex> lock(journalMutex);
  auto tag = tags.find(component);
  if (tag != tags.end()) return tag->second;
  return Kavro::FormatAddress(component, Kavro::HexCase::kUpper).digits;
}

void Journal(const char* event, const IComponent* component) {
  Journal(std::string(event) + " " + TagOf(component));
}

// Journals its destruction; the address may be reused, so the tag goes with it.
void JournalDestroyed(const IComponent* component) {
  Journal("destroyed", component);
  std::lock_guard<std::mutex> lock(journalMutex);
  tags.erase(component);
}

class CChild : public IKavroChild {
 public:
  explicit CChild(const char* tag) : tag_(tag) {}
  ~CChild() override { Journal("delete child " + tag_); }

 private:
  std::string tag_;
};

// Slots of ascending address, lowest free first, so that a test creates its components
// in the address order it needs.
class Arena {
 public:
  static void* Take(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < kSlots; ++i) {
      if (!used_[i] && size <= kSlotSize) {
        used_[i] = true;
        return slots_[i];
      }
    }
    throw std::bad_alloc();
  }

  // Frees the slot, then runs the hook set by SetHookAfterFree, once.
  static void Give(void* block) {
    void (*hook)(void*) = nullptr;
    void* context = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int i = 0; i < kSlots; ++i) {
        if (block == slots_[i]) used_[i] = false;
      }
      std::swap(hook, hook_);
      std::swap(context, hookContext_);
    }
    if (hook != nullptr) hook(context);
  }

  static void SetHookAfterFree(void (*hook)(void*), void* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = hook;
    hookContext_ = context;
  }

 private:
  static constexpr int kSlots = 8;
  static constexpr size_t kSlotSize = 256;
  static std::mutex mutex_;
  alignas(std::max_align_t) static unsigned char slots_[kSlots][kSlotSize];
  static bool used_[kSlots];
  static void (*hook_)(void*);
  static void* hookContext_;
};

std::mutex Arena::mutex_;
alignas(std::max_align_t) unsigned char Arena::slots_[Arena::kSlots][Arena::kSlotSize];
bool Arena::used_[Arena::kSlots];
void (*Arena::hook_)(void*) = nullptr;
void* Arena::hookContext_ = nullptr;

// For the unload scan: journals the calls KavroDllFreeMap makes, and lives in the arena.
template <uint32_t Id, Kavro::ReleasePolicy Releases>
class CJournaled final
    : public TComponentImpl<IComponent, CJournaled<Id, Releases>, Id, 1, Releases> {
  using Base = TComponentImpl<IComponent, CJournaled<Id, Releases>, Id, 1, Releases>;

 public:
  ~CJournaled() override { JournalDestroyed(this); }

  int32_t GetAutoFree() override {
    Journal("GetAutoFree", this);
    return Base::GetAutoFree();
  }
  void Release(int force) override {
    Journal("Release(" + std::to_string(force) + ") " + TagOf(this));
    Base::Release(force);
  }
  void FinalRelease() override { Journal("FinalRelease", this); }

  static void* operator new(size_t size) { return Arena::Take(size); }
  static void operator delete(void* block) { Arena::Give(block); }
};

using CFreeable = CJournaled<kavro_test::kFreeableId, ReleasePolicy::kAnyRelease>;
using CForcedOnly = CJournaled<kavro_test::kForcedOnlyId, ReleasePolicy::kForcedOnly>;

// For the release protocol: the template's own Release, with children, a hold and a
// FinalRelease that can be made to throw.
template <uint32_t Id>
class CProbe final
    : public TComponentImpl<IComponent, CProbe<Id>, Id, 1, ReleasePolicy::kForcedOnly> {
 public:
  ~CProbe() override { JournalDestroyed(this); }

  void FinalRelease() override {
    Journal("FinalRelease", this);
    if (throwInFinalRelease) throw std::runtime_error("final release failed");
  }

  using TComponentImpl<IComponent, CProbe<Id>, Id, 1, ReleasePolicy::kForcedOnly>::AdoptMapChild;
  using TComponentImpl<IComponent, CProbe<Id>, Id, 1, ReleasePolicy::kForcedOnly>::AdoptListChild;

  void HoldAlive(int32_t value) { this->SetKeepAlive(value); }
  void AddNullChildren() {
    this->childMap[0] = nullptr;
    this->childList.push_back(nullptr);
  }

  bool throwInFinalRelease = false;
};

using CPlainProbe = CProbe<kavro_test::kProbeId>;
using CFactoryLike = CProbe<kavro_test::kFactoryLikeId>;

// Its constructor fails, as one that runs out of memory would.
class CUnbuildable final
    : public TComponentImpl<IComponent, CUnbuildable, kavro_test::kUnbuildableId, 1,
                            ReleasePolicy::kForcedOnly> {
 public:
  CUnbuildable() { throw std::bad_alloc(); }
  void FinalRelease() override {}
};

// An IHoardex class with its own class constant, for calls through the slot table.
unsigned char hoardexBlock;

class CSlotProbe final : public TComponentImpl<IHoardex, CSlotProbe, kavro_test::kSlotProbeId, 5,
                                               ReleasePolicy::kForcedOnly> {
 public:
  ~CSlotProbe() override { JournalDestroyed(this); }
  void* Alloc(uint32_t creatorId, uint32_t size) override {
    Journal("Alloc " + std::to_string(creatorId) + " " + std::to_string(size));
    return &hoardexBlock;
  }
  int32_t Free(void* block) override {
    Journal("Free");
    return block == &hoardexBlock ? 1 : 0;
  }
  void FinalRelease() override { Journal("FinalRelease", this); }
};

template <typename Class>
IComponent* Create() noexcept {
  return Kavro::NewComponent<Class>();
}

// One shared instance, as the allocator keeps: built at the first request, handed out
// until its final release begins. The test drives it from one thread at a time.
class CShared;
std::atomic<CShared*> currentShared{nullptr};
void (*sharedCreatorHook)(void*) = nullptr;
void* sharedCreatorHookContext = nullptr;

class CShared final : public TComponentImpl<IComponent, CShared, kavro_test::kSharedId, 1,
                                            ReleasePolicy::kForcedOnly> {
 public:
  ~CShared() override { JournalDestroyed(this); }
  void FinalRelease() override {
    CShared* self = this;
    currentShared.compare_exchange_strong(self, nullptr);
    Journal("FinalRelease", this);
  }
};

// Runs the hook set by ProbeSetSharedCreatorHook, once, with the instance chosen.
IComponent* CreateShared() noexcept {
  CShared* instance = currentShared.load();
  if (instance == nullptr) {
    instance = Kavro::NewComponent<CShared>();
    if (instance == nullptr) return nullptr;
    currentShared.store(instance);
  }
  void (*hook)(void*) = nullptr;
  std::swap(hook, sharedCreatorHook);
  if (hook != nullptr) hook(sharedCreatorHookContext);
  return instance;
}

bool IsCurrentShared(const IComponent* component) noexcept {
  return static_cast<IComponent*>(currentShared.load()) == component;
}

Kavro::ComponentClassRegistrar freeableClass(kavro_test::kFreeableId, Create<CFreeable>);
Kavro::ComponentClassRegistrar forcedOnlyClass(kavro_test::kForcedOnlyId, Create<CForcedOnly>);
Kavro::ComponentClassRegistrar probeClass(kavro_test::kProbeId, Create<CPlainProbe>);
Kavro::ComponentClassRegistrar unbuildableClass(kavro_test::kUnbuildableId, Create<CUnbuildable>);
Kavro::ComponentClassRegistrar slotProbeClass(kavro_test::kSlotProbeId, Create<CSlotProbe>);
Kavro::ComponentClassRegistrar factoryLikeClass(kavro_test::kFactoryLikeId, Create<CFactoryLike>);
Kavro::ComponentClassRegistrar sharedClass(kavro_test::kSharedId, CreateShared, IsCurrentShared);

CPlainProbe* AsProbe(IComponent* component) { return static_cast<CPlainProbe*>(component); }

}  // namespace

extern "C" {

KAVRO_EXPORT int32_t ProbeJournalCount() {
  std::lock_guard<std::mutex> lock(journalMutex);
  return static_cast<int32_t>(journal.size());
}

// Valid until the journal is cleared.
KAVRO_EXPORT const char* ProbeJournalEntry(int32_t index) {
  std::lock_guard<std::mutex> lock(journalMutex);
  return index >= 0 && static_cast<size_t>(index) < journal.size() ? journal[index].c_str()
                                                                   : nullptr;
}

KAVRO_EXPORT void ProbeClearJournal() {
  std::lock_guard<std::mutex> lock(journalMutex);
  journal.clear();
}

KAVRO_EXPORT void ProbeTag(IComponent* component, const char* tag) {
  std::lock_guard<std::mutex> lock(journalMutex);
  tags[component] = tag;
}

KAVRO_EXPORT void ProbeUnregister(IComponent* component, int32_t notify) {
  Kavro::UnregisterComponent(component, notify);
}

KAVRO_EXPORT int32_t ProbeIsRecorded(IComponent* component) {
  Kavro::ScopedLock lock(Kavro::moduleContext);
  return Kavro::IsComponentRecorded(component) ? 1 : 0;
}

KAVRO_EXPORT HINSTANCE ProbeModuleInstance() { return Kavro::moduleContext.ModuleInstance(); }

// Returns once this thread has held the module lock.
KAVRO_EXPORT void ProbeTakeModuleLock() { Kavro::ScopedLock lock(Kavro::moduleContext); }

KAVRO_EXPORT void ProbeHoldAlive(IComponent* component, int32_t value) {
  AsProbe(component)->HoldAlive(value);
}

KAVRO_EXPORT void ProbeThrowInFinalRelease(IComponent* component, int32_t value) {
  AsProbe(component)->throwInFinalRelease = value != 0;
}

// 1 when the component took the child; 0 when it refused it, and the probe deleted it.
KAVRO_EXPORT int32_t ProbeAdoptMapChild(IComponent* component, int32_t key, const char* tag) {
  CChild* const child = new CChild(tag);
  if (AsProbe(component)->AdoptMapChild(key, child)) return 1;
  delete child;
  return 0;
}

KAVRO_EXPORT int32_t ProbeAdoptListChild(IComponent* component, const char* tag) {
  CChild* const child = new CChild(tag);
  if (AsProbe(component)->AdoptListChild(child)) return 1;
  delete child;
  return 0;
}

// A null entry in the map (key 0) and at the end of the list.
KAVRO_EXPORT void ProbeAddNullChildren(IComponent* component) {
  AsProbe(component)->AddNullChildren();
}

KAVRO_EXPORT void ProbeSetHookAfterFree(void (*hook)(void*), void* context) {
  Arena::SetHookAfterFree(hook, context);
}

// Deletes the object as a careless owner would, bypassing Release.
KAVRO_EXPORT void ProbeDeleteDirectly(IComponent* component) {
  delete static_cast<Kavro::TKavro<CPlainProbe>*>(AsProbe(component));
}

// Deletes the object so from the cleanup of a scope that an exception leaves, and
// catches the exception.
KAVRO_EXPORT void ProbeDeleteDirectlyWhileUnwinding(IComponent* component) {
  struct DeleteOnExit {
    IComponent* component;
    ~DeleteOnExit() { ProbeDeleteDirectly(component); }
  };
  try {
    // Its destructor is the point: it runs while the exception unwinds.
    DeleteOnExit cleanup{component};  // NOLINT(clang-analyzer-deadcode.DeadStores)
    throw std::runtime_error("unrelated failure");
  } catch (const std::runtime_error&) {
  }
}

KAVRO_EXPORT void ProbeSetSharedCreatorHook(void (*hook)(void*), void* context) {
  sharedCreatorHook = hook;
  sharedCreatorHookContext = context;
}

KAVRO_EXPORT IComponent* ProbeCurrentShared() { return currentShared.load(); }
}
