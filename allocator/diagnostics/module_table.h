// The modules that captured stacks run through, each resolved once, when the first
// stack that passes through it is kept, and kept for the instance's life: a module
// unloaded before the report still names itself there. A leaf lock of its own guards
// it; the loader is asked with no lock held, since a thread inside the loader may
// allocate and come here.
#pragma once

#include <stdint.h>

#include <vector>

#include "platform.h"
#include "spin_lock.h"
#include "thread_annotations.h"

namespace Kavro {

constexpr uint16_t kNoModule = 0xFFFF;

class ModuleTable {
 public:
  ModuleTable() = default;
  ModuleTable(const ModuleTable&) = delete;
  ModuleTable& operator=(const ModuleTable&) = delete;

  // The index of the module that holds `address`, resolved now when no module kept
  // holds it; kNoModule when no module does, or when no memory is left for one more.
  uint16_t Resolve(uintptr_t address);

  // A copy of a kept module; false for an index not kept.
  bool Copy(uint16_t index, KavroModuleIdentity& out) const;

  // The module's base, 0 for an index not kept.
  uintptr_t BaseOf(uint16_t index) const;

  // The bytes the table holds.
  size_t MemoryBytes() const;

 private:
  uint16_t FindKept(uintptr_t address) const KAVRO_REQUIRES(lock_);

  mutable SpinLock lock_;
  std::vector<KavroModuleIdentity> modules_ KAVRO_GUARDED_BY(lock_);
};

}  // namespace Kavro
