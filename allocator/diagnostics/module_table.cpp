#include "module_table.h"

#include <new>

#include "critical_section.h"

namespace Kavro {

uint16_t ModuleTable::FindKept(uintptr_t address) const {
  // The newest first: a module loaded where an unloaded one was is found before it.
  for (size_t i = modules_.size(); i-- > 0;) {
    const KavroModuleIdentity& module = modules_[i];
    if (address >= module.base && address - module.base < module.size) {
      return static_cast<uint16_t>(i);
    }
  }
  return kNoModule;
}

uint16_t ModuleTable::Resolve(uintptr_t address) {
  {
    ScopedLock guard(lock_);
    const uint16_t kept = FindKept(address);
    if (kept != kNoModule) return kept;
  }
  KavroModuleIdentity identity;
  // A system may answer for an address outside every image (Windows names the
  // executable for a null one): only a module whose image holds it is kept.
  if (!KavroDescribeModuleAt(reinterpret_cast<const void*>(address), &identity) ||
      address < identity.base || address - identity.base >= identity.size) {
    return kNoModule;
  }
  ScopedLock guard(lock_);
  const uint16_t kept = FindKept(address);  // another thread may have kept it meanwhile
  if (kept != kNoModule) return kept;
  if (modules_.size() >= kNoModule) return kNoModule;
  try {
    modules_.push_back(identity);
  } catch (const std::bad_alloc&) {
    return kNoModule;
  }
  return static_cast<uint16_t>(modules_.size() - 1);
}

bool ModuleTable::Copy(uint16_t index, KavroModuleIdentity& out) const {
  ScopedLock guard(lock_);
  if (index >= modules_.size()) return false;
  out = modules_[index];
  return true;
}

uintptr_t ModuleTable::BaseOf(uint16_t index) const {
  ScopedLock guard(lock_);
  return index < modules_.size() ? modules_[index].base : 0;
}

size_t ModuleTable::MemoryBytes() const {
  ScopedLock guard(lock_);
  return modules_.capacity() * sizeof(KavroModuleIdentity);
}

}  // namespace Kavro
