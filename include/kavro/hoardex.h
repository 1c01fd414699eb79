// The tracked allocator, component ID 3.
#pragma once

#include <stdint.h>

#include "component.h"

namespace Kavro {

class IHoardex : public IComponent {
 public:
  // Slot 8: a block of `size` bytes recorded under `creatorId`; null for size 0 or
  // when no memory is left.
  virtual void* Alloc(uint32_t creatorId, uint32_t size) = 0;
  // Slot 9: 1 when the block was freed or `block` is null; 0 when `block` is not a
  // block of this allocator (nothing is touched then).
  virtual int32_t Free(void* block) = 0;

 protected:
  ~IHoardex() = default;
};

constexpr uint32_t kHoardexComponentId = 3;

}  // namespace Kavro
