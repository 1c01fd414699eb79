// The allocator's records: one per live block, keyed by the block's address.
// Not synchronised: the allocator lock guards it.
#pragma once

#include <stdint.h>

#include <cstddef>
#include <map>

namespace Kavro {

struct AllocationRecord {
  uint32_t creatorId;
  void* block;  // also the key
  uint32_t size;
};

class AllocationMap {
 public:
  // Sets the record of record.block, inserting it or replacing the one held.
  // Returns false, changing nothing, when no memory is left for a new record.
  bool Record(const AllocationRecord& record);

  // Removes the record of exactly this address; false when there is none.
  bool Erase(const void* block);

  size_t Count() const { return records_.size(); }

  // Calls visit(record) for every record, lowest address first.
  template <typename Visit>
  void ForEachAscending(Visit visit) const {
    for (const auto& entry : records_) visit(entry.second);
  }

  // True when every record sits under its own block's address: a self-check for tests.
  bool IsConsistent() const;

 private:
  std::map<uintptr_t, AllocationRecord> records_;
};

}  // namespace Kavro
