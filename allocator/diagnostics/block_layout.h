// The memory of a block with any diagnostics setting on but stats=1 alone, from what the
// free store gave (start) to its end:
//
//   start
//   |<- kSideDataSize ->|<- guard ->|<------ size ------->|<- guard ->|
//   +-------------------+-----------+---------------------+-----------+
//   | BlockSideData,pad | 0xFD ...  | the block           | 0xFD ...  |
//   +-------------------+-----------+---------------------+-----------+
//                                   ^ what Alloc returns, the record's address
//
// The side data (number, stack, creator, size) is padded to whole units of the free
// store's alignment, and each guard is the guards= setting rounded up to such units (0
// without guards), so the block keeps the alignment the free store gives. The settings
// are fixed when the instance is built, so every block of an instance has one layout.
// With nothing set, or stats=1 alone, a block is the whole of what the free store gave.
// A new block holds kNewFill with fill=1; a freed one held in the quarantine holds
// kFreedFill, its side data and guards left as they were.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstring>

namespace Kavro {

constexpr unsigned char kGuardByte = 0xFD;
constexpr unsigned char kNewFill = 0xCD;
constexpr unsigned char kFreedFill = 0xDD;

// What the allocator keeps about a block beside its record. New kinds of side data join
// as fields here; kSideDataSize grows by whole alignment units.
struct BlockSideData {
  uint32_t number;   // the allocation's number, from 1; 0 without numbers
  uint32_t stackId;  // kNoStack when none was captured
  // The record's creator and size again, for the work on the block after its record
  // has gone.
  uint32_t creatorId;
  uint32_t size;
};

constexpr size_t kBlockAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr size_t kSideDataSize =
    (sizeof(BlockSideData) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;

// The guard on each side for the setting `guards`: a whole number of `alignment` units.
constexpr size_t GuardSizeFor(uint32_t guards, size_t alignment) {
  return (guards + alignment - 1) / alignment * alignment;
}

static_assert(sizeof(BlockSideData) == 16, "the side data's fields, as the docs give them");
static_assert(kSideDataSize == 16, "hosts that give leaked blocks back count on 16 bytes");
static_assert(kSideDataSize % kBlockAlignment == 0, "the block keeps the free store's alignment");
static_assert(alignof(BlockSideData) <= kBlockAlignment, "the side data sits at the start");
static_assert(GuardSizeFor(1, kBlockAlignment) == kBlockAlignment &&
                  GuardSizeFor(kBlockAlignment + 1, kBlockAlignment) == 2 * kBlockAlignment,
              "a guard is whole alignment units");

// How many of bytes[0..count) differ from `expected`.
uint32_t CountChanged(const unsigned char* bytes, size_t count, unsigned char expected);

// The layout of an instance's blocks.
class BlockLayout {
 public:
  // `sideData`: whether blocks carry side data (and guards); `guards` as set.
  BlockLayout(bool sideData, uint32_t guards)
      : front_(sideData ? kSideDataSize + GuardSizeFor(guards, kBlockAlignment) : 0),
        guard_(sideData ? GuardSizeFor(guards, kBlockAlignment) : 0) {}

  bool HasSideData() const { return front_ != 0; }
  size_t GuardSize() const { return guard_; }

  // The bytes to ask of the free store for a block of `size`; false when the sum wraps,
  // as it may on a 32-bit system for a size near 4 GiB.
  bool TotalFor(uint32_t size, size_t& total) const {
    total = size_t{size} + front_ + guard_;
    return total >= size;
  }
  unsigned char* BlockIn(unsigned char* start) const { return start + front_; }
  unsigned char* StartOf(const void* block) const {
    return const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - front_;
  }

  // REQUIRES (both): HasSideData().
  BlockSideData SideDataOf(const void* block) const {
    BlockSideData side;
    std::memcpy(&side, StartOf(block), sizeof side);
    return side;
  }
  void SetSideData(void* block, const BlockSideData& side) const {
    std::memcpy(StartOf(block), &side, sizeof side);
  }

 private:
  size_t front_;  // side data and front guard
  size_t guard_;
};

}  // namespace Kavro
