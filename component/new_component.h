// How a creator builds a component, so that a construction that fails part-way is told
// apart from a component deleted without its final release:
//
//   IComponent* CreateExample() { return NewComponent<CExample>(); }
#pragma once

#include <climits>
#include <exception>

namespace Kavro {

// Marks a component's construction under way on this thread for its scope.
class ComponentConstruction {
 public:
  ComponentConstruction() : outer_(ExceptionsAtStart()) {
    ExceptionsAtStart() = std::uncaught_exceptions();
  }
  ~ComponentConstruction() { ExceptionsAtStart() = outer_; }
  ComponentConstruction(const ComponentConstruction&) = delete;
  ComponentConstruction& operator=(const ComponentConstruction&) = delete;

  // Whether an exception thrown since the innermost construction on this thread began
  // is unwinding: that construction is failing, and the parts already built are being
  // destroyed.
  static bool Failing() { return std::uncaught_exceptions() > ExceptionsAtStart(); }

 private:
  // The exceptions unwinding when the innermost construction began; INT_MAX when none
  // is under way.
  static int& ExceptionsAtStart() {
    thread_local int count = INT_MAX;
    return count;
  }

  int outer_;
};

// The new instance, or null when memory runs out or the class's constructor throws.
template <typename Class>
Class* NewComponent() noexcept {
  ComponentConstruction construction;
  try {
    return new Class;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace Kavro
