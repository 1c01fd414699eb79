// The periodic check (check_every=N): every Nth call of Alloc or Free checks the heap,
// as CheckHeap does.
#pragma once

#include <stdint.h>

#include <atomic>

#include "diagnostic.h"
#include "diagnostics.h"

namespace Kavro {

class PeriodicCheck final : public Diagnostic {
 public:
  PeriodicCheck(uint32_t every, Diagnostics& diagnostics)
      : every_(every), diagnostics_(diagnostics) {}

  void AfterCall() override {
    if ((calls_.fetch_add(1, std::memory_order_relaxed) + 1) % every_ == 0) diagnostics_.Check();
  }

 private:
  const uint32_t every_;
  Diagnostics& diagnostics_;
  std::atomic<uint32_t> calls_{0};
};

}  // namespace Kavro
