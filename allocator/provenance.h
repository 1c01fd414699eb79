// Where the allocator's blocks come from, when a diagnostics setting asks for it:
// allocation numbers, the call stacks captured at Alloc, and the break at one number.
//
// Each block then carries its side data in front of it, in kSideDataSize bytes that
// keep the block at the alignment the free store gives; the record's address stays
// the one the caller gets. The settings are fixed when the instance is built, so every
// block of an instance has the same layout.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "hoardex_options.h"
#include "stack_table.h"

namespace Kavro {

// What the allocator keeps about a block beside its record. New kinds of side data
// join as fields here; kSideDataSize grows by whole alignment units. The guards, when
// set, lie between the side data and the block (heap_integrity.h).
struct BlockSideData {
  uint32_t number;   // the allocation's number, from 1
  uint32_t stackId;  // kNoStack when none was captured
  // The record's creator and size again, for the work on the block after its record
  // has gone.
  uint32_t creatorId;
  uint32_t size;
};

constexpr size_t kBlockAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr size_t kSideDataSize =
    (sizeof(BlockSideData) + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;

// The memory the stack table may take.
constexpr size_t kStackTableMemoryCap = size_t{32} << 20;

class Provenance {
 public:
  // `ownCode`: an address in the allocator's own module, whose frames are left out of
  // every stack.
  Provenance(const HoardexOptions& options, const void* ownCode);
  Provenance(const Provenance&) = delete;
  Provenance& operator=(const Provenance&) = delete;

  const HoardexOptions& options() const { return options_; }

  // The side data of a new allocation by `creatorId`: its number, and its stack when
  // one is due (stacks on, the creator among stack_creators, the thread's sample).
  BlockSideData Begin(uint32_t creatorId);

  // The stack of the calling code as it is now, or kNoStack.
  uint32_t CaptureNow();

  bool IsBreak(uint32_t number) const {
    return options_.breakAt != 0 && number == options_.breakAt;
  }

  // The number the next allocation gets.
  uint32_t NextNumber() const { return nextNumber_.load(std::memory_order_relaxed) + 1; }

  const StackTable& stacks() const { return stacks_; }

 private:
  bool WantsStack(uint32_t creatorId) const;
  uint32_t Capture(uint32_t depth);

  const HoardexOptions options_;
  uintptr_t ownBase_ = 0;
  uintptr_t ownSize_ = 0;
  std::atomic<uint32_t> nextNumber_{0};
  StackTable stacks_;
};

}  // namespace Kavro
