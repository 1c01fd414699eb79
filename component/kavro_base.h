// The base of every component implementation: the owner of its child objects and the
// holder of the one virtual destructor through which a component is deleted.
#pragma once

#include <stdint.h>

#include <list>
#include <map>
#include <new>

namespace Kavro {

// What a component may own as a child: any class derived from this, deleted through
// its virtual destructor.
class IKavroChild {
 public:
  virtual ~IKavroChild() = default;
};

// `Class` is the component class itself; nothing here depends on it.
//
// Both containers own their children; null entries are skipped. Release deletes the
// map's children once the class's final release has run; the list's go only when the
// object is destroyed, before whatever the map still holds.
//
//   class CExample
//       : public TComponentImpl<IExample, CExample, 42, 1, ReleasePolicy::kForcedOnly> {
//     CExample() { AdoptListChild(new (std::nothrow) CCache); }
//   };
template <typename Class>
class TKavro {
 public:
  TKavro() = default;
  TKavro(const TKavro&) = delete;
  TKavro& operator=(const TKavro&) = delete;

  // The list's children front to back, then the map's in ascending key order.
  virtual ~TKavro() {
    DeleteListChildren();
    ReleaseChildMap();
  }

 protected:
  // Deletes the map's children in ascending key order, then empties the map.
  void ReleaseChildMap() {
    for (auto& entry : childMap) delete entry.second;
    childMap.clear();
  }

  // Deletes the list's children front to back. The elements stay: the destructor, the
  // one caller, frees the list right afterwards.
  void DeleteListChildren() {
    for (IKavroChild* child : childList) delete child;
  }

  // Takes `child` into the map under `key`. False when `child` is null, the key is
  // taken or memory runs out: the caller keeps the child then.
  bool AdoptMapChild(int32_t key, IKavroChild* child) {
    if (child == nullptr) return false;
    try {
      return childMap.emplace(key, child).second;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // Takes `child` to the end of the list. False when `child` is null or memory runs
  // out: the caller keeps the child then.
  bool AdoptListChild(IKavroChild* child) {
    if (child == nullptr) return false;
    try {
      childList.push_back(child);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  std::map<int32_t, IKavroChild*> childMap;
  std::list<IKavroChild*> childList;
};

}  // namespace Kavro
