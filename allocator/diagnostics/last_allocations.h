// Each thread's last allocation, by the block's number, so that a free can tell whether
// the block is one its thread allocated last (a temporary allocation). Kept by the heap
// profile under its lock, keyed by the thread's token, rather than in a thread_local
// of the module: the module may be unloaded while its threads live on, and a dynamic
// TLS block of an unloaded module trips up tools that walk the threads' TLS.
//
// A fixed table of kSlots entries, linear probing. Threads that have ended keep their
// entries: when three quarters are in use the table starts empty again, which costs each
// thread at most the one temporary allocation it was in the middle of. A thread that
// takes the token of one that ended, and frees that thread's last block first, counts
// it as temporary.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace Kavro {

class LastAllocations {
 public:
  // `thread` allocated block `number`.
  void OnAlloc(uintptr_t thread, uint32_t number) {
    Slot* slot = Find(thread);
    if (slot->thread == 0) {
      if (used_ == kSlots / 4 * 3) {
        *this = LastAllocations{};
        slot = Find(thread);
      }
      slot->thread = thread;
      ++used_;
    }
    slot->number = number;
  }

  // `thread` frees block `number`: true when it is the thread's last allocation, which
  // then counts once.
  bool OnFree(uintptr_t thread, uint32_t number) {
    Slot* const slot = Find(thread);
    if (number == 0 || slot->thread == 0 || slot->number != number) return false;
    slot->number = 0;
    return true;
  }

 private:
  static constexpr unsigned kSlotBits = 8;
  static constexpr size_t kSlots = size_t{1} << kSlotBits;

  struct Slot {
    uintptr_t thread = 0;  // 0: free
    uint32_t number = 0;
  };

  // The thread's slot, or the free one where it belongs.
  Slot* Find(uintptr_t thread) {
    // Tokens are addresses or small IDs: mixed so that their low bits differ.
    size_t index = static_cast<size_t>((static_cast<uint64_t>(thread) * 0x9e3779b97f4a7c15ull) >>
                                       (64 - kSlotBits));
    while (slots_[index].thread != 0 && slots_[index].thread != thread) {
      index = (index + 1) & (kSlots - 1);
    }
    return &slots_[index];
  }

  Slot slots_[kSlots];
  size_t used_ = 0;
};

}  // namespace Kavro
