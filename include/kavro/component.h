// The interface every component of the framework implements. Component pointers cross
// module boundaries, so the slot order below is part of the binary interface.
#pragma once

#include <stdint.h>

namespace Kavro {

class IComponent {
 public:
  virtual uint32_t GetComponentID() = 0;   // slot 0: the ID of the component's class
  virtual int32_t GetClassConstant() = 0;  // slot 1: a constant of the class
  // Slot 2: a request to end the component, which the component may ignore. When it
  // does end, the pointer is invalid afterwards and has left its module's registry.
  virtual void Release(int force) = 0;
  virtual int32_t GetAutoFree() = 0;        // slot 3: non-zero: KavroDllFreeMap frees it
  virtual void SetAutoFree(int value) = 0;  // slot 4: stored unchanged
  virtual void Reserved5() = 0;             // slots 5 to 7: no effect
  virtual void Reserved6() = 0;
  virtual void Reserved7() = 0;

 protected:
  // A holder never deletes a component: it ends only through its own Release.
  ~IComponent() = default;
};

}  // namespace Kavro
