// The tracked allocator, component ID 3: every block it hands out is recorded with the
// requester's creator ID and its size; a pointer it did not hand out is refused and
// reported; blocks still recorded at its final release are reported as leaks.
#pragma once

#include <stdint.h>

#include "allocation_map.h"
#include "component/component_impl.h"
#include "kavro/hoardex.h"
#include "log/log_help.h"
#include "platform.h"

namespace Kavro {

// What CHoardex answers to GetClassConstant.
constexpr int32_t kHoardexClassConstant = 1;

class CHoardex : public TComponentImpl<IHoardex, CHoardex, kHoardexComponentId,
                                       kHoardexClassConstant, ReleasePolicy::kForcedOnly>,
                 public TLogHelp<CHoardex, kHoardexComponentId> {
 public:
  CHoardex() = default;

  void* Alloc(uint32_t creatorId, uint32_t size) override;
  int32_t Free(void* block) override;
  // Later requests get a fresh instance; then the leak report. Alloc and Free must not
  // follow.
  void FinalRelease() override;
  // Ends an instance that was never handed out: a racing first creation won.
  void Discard();

 private:
  void ReportLeaks();

  // The allocator lock is the shards' locks (allocation_map.h): Alloc and Free hold the
  // lock of their block's shard for the map update only and report after leaving it,
  // so that a call out of the module (the log helper, the factory, debugger output)
  // never holds one shard while it may wait for another. The leak report holds them
  // all, as one recursive lock would be held: it is taken first, the log lock second.
  AllocationMap allocations_;
};

// The creator of component ID 3: the one allocator instance, built and registered with
// the factory component at the first request.
IComponent* CreateHoardex() noexcept;

// Called by the instance's final release: later requests get a fresh instance.
void ForgetAllocatorInstance(CHoardex* instance);

}  // namespace Kavro
