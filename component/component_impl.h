// The implementation template every component class derives from: the operations of
// IComponent, the class's component ID, and the release protocol.
//
//   class CExample
//       : public TComponentImpl<IExample, CExample, 42, 1, ReleasePolicy::kForcedOnly> {
//    public:
//     void FinalRelease() override;  // runs once, before the object is deleted
//     ...the operations of IExample...
//   };
//   IComponent* CreateExample() { return NewComponent<CExample>(); }
//   static ComponentClassRegistrar registrar(42, CreateExample);
//
// An instance is never deleted directly: it ends through Release.
#pragma once

#include <stdint.h>

#include <atomic>
#include <cstring>

#include "component/kavro_base.h"
#include "component/new_component.h"
#include "context/module_context.h"
#include "kavro/component.h"
#include "module/unregister_component.h"
#include "platform.h"

namespace Kavro {

// Which releases end a component.
enum class ReleasePolicy : int32_t {
  // Release(0), as KavroDllFreeMap sends it, ends the object as a forced one does.
  kAnyRelease = 0,
  // Release(0) does nothing: only a forced release ends the object (the allocator's way).
  kForcedOnly = 1,
};

// Interface: the component interface, derived from IComponent; it is the first base, so
// the object's IComponent pointer is the one its creator returns and the registry keys.
// Class: the component class itself. ComponentID: what GetComponentID answers.
// ClassConstant: what GetClassConstant answers. Releases: which releases end it.
//
// Primary table: the slots of Interface, then FinalRelease, then GetRegistryPath. The
// destructor is declared after them, so that the Itanium ABI, which gives it entries in
// the primary table because it overrides TKavro's, puts them after these two.
template <typename Interface, typename Class, uint32_t ComponentID, int32_t ClassConstant,
          ReleasePolicy Releases>
class TComponentImpl : public Interface, public TKavro<Class> {
 public:
  TComponentImpl() = default;

  uint32_t GetComponentID() override { return ComponentID; }
  int32_t GetClassConstant() override { return ClassConstant; }

  // Does nothing while the dll-safe flag is 0, or for force 0 under
  // ReleasePolicy::kForcedOnly. Otherwise runs FinalRelease and deletes the map's children once;
  // then, unless the object is kept alive, deletes it and drops its record, telling the factory
  // component when that leaves the module idle. The deletion and the dropping of the
  // record run under the module lock. No exception leaves it: an exception from
  // FinalRelease stops the release with the object alive, registered and its final
  // release still pending.
  // REQUIRES: no other Release of the same object at the same time.
  void Release(int force) override {
    try {
      ReleaseProtocol(force);
    } catch (...) {
    }
  }

  int32_t GetAutoFree() override { return autoFree.load(std::memory_order_acquire); }
  void SetAutoFree(int value) override { autoFree.store(value, std::memory_order_release); }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}

  // The class's own final-release step; Release calls it at most once per object.
  virtual void FinalRelease() = 0;

  // Copies `preferredPath`, or the module's registry path when it is null or empty,
  // into `buffer` with its terminator. A null buffer or a size of 0 or less gets
  // nothing; a source of bufferSize characters or more leaves an empty string. The
  // registry path is copied under the module lock, where SetDLLRegistry writes it, so a
  // copy is never a mix of two paths.
  virtual void GetRegistryPath(const char* preferredPath, char* buffer, int bufferSize) {
    if (preferredPath != nullptr && preferredPath[0] != '\0') {
      CopyWhole(preferredPath, buffer, bufferSize);
    } else {
      ScopedLock lock(moduleContext);
      CopyWhole(moduleContext.RegistryPath(), buffer, bufferSize);
    }
  }

  // Breaks into the debugger when the object is deleted without its final release, or
  // while it is kept alive; the destruction goes on. Only a partly built object, whose
  // class's constructor threw inside NewComponent, goes silently, so that its creator
  // returns null rather than stopping the process at an unhandled breakpoint; a
  // deletion while some other exception unwinds is the misuse it is.
  ~TComponentImpl() override {
    if ((finalReleasePending != 0 || keepAlive != 0) && !ComponentConstruction::Failing()) {
      DebugBreak();
    }
  }

 protected:
  // While non-zero, Release stops after the final-release step and keeps the object.
  void SetKeepAlive(int32_t value) { keepAlive = value; }

  // Ends an object that its creator built but never handed out (another thread's
  // creation won a race): its final-release step and its deletion, without the
  // registry, which never held it, and without the idle notice.
  void DeleteUnpublished() {
    if (finalReleasePending != 0) {
      FinalRelease();
      this->ReleaseChildMap();
      finalReleasePending = 0;
    }
    delete static_cast<TKavro<Class>*>(this);
  }

 private:
  void ReleaseProtocol(int force) {
    if (!moduleContext.IsDllSafe()) return;
    if (forcedReleaseOnly != 0 && force == 0) return;
    if (finalReleasePending != 0) {
      FinalRelease();
      this->ReleaseChildMap();
      finalReleasePending = 0;
    }
    if (keepAlive != 0) return;
    const uint32_t componentId = GetComponentID();
    IComponent* const component = this;
    // Held from the deletion to the end of the unregistering, as CreateComponent holds it
    // to record: a creation handed this shared instance either records it before the
    // deletion, and the erase below drops the record, or finds it gone. And once the
    // memory is free, a creator on another thread may be handed the same address, whose
    // record must not land before the erase, which would drop it. The destructor thus
    // runs under the module lock, as it does for every release KavroDllFreeMap makes,
    // and UnregisterComponent's idle notice to the factory already goes out under it:
    // a destructor that calls nothing outside its module adds no wait to that.
    ScopedLock lock(moduleContext);
    delete static_cast<TKavro<Class>*>(this);
    // The object is gone: its address serves only as the registry key from here on.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
    UnregisterComponent(component, componentId != GetFactoryComponentID() ? 1 : 0);
  }

  static void CopyWhole(const char* source, char* buffer, int bufferSize) {
    if (buffer == nullptr || bufferSize <= 0) return;
    const size_t length = std::strlen(source);
    if (length >= static_cast<size_t>(bufferSize)) {
      buffer[0] = '\0';
    } else {
      std::memcpy(buffer, source, length + 1);
    }
  }

  int32_t finalReleasePending = 1;
  int32_t keepAlive = 0;
  int32_t forcedReleaseOnly = static_cast<int32_t>(Releases);
  // Read by KavroDllFreeMap under the module lock while the host may set it from any
  // thread without one: a 32-bit atomic, so that the read is merely out of date. Setting
  // it hands the object to KavroDllFreeMap, which may end it on another thread at once,
  // so the store releases what the setter did with the object and the load acquires it.
  std::atomic<int32_t> autoFree{0};
  static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "the flag keeps its width");
  static_assert(std::atomic<int32_t>::is_always_lock_free, "the flag is read without blocking");
};

}  // namespace Kavro
