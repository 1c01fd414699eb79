#include "allocation_map.h"

#include <new>

namespace Kavro {

bool AllocationMap::Record(const AllocationRecord& record) {
  try {
    records_[reinterpret_cast<uintptr_t>(record.block)] = record;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool AllocationMap::Erase(const void* block) {
  return records_.erase(reinterpret_cast<uintptr_t>(block)) != 0;
}

bool AllocationMap::IsConsistent() const {
  for (const auto& entry : records_) {
    if (entry.first != reinterpret_cast<uintptr_t>(entry.second.block)) return false;
  }
  return true;
}

}  // namespace Kavro
