// The tracked allocator, component ID 3: every block it hands out is recorded with the
// requester's creator ID and its size; a pointer it did not hand out is refused and
// reported; blocks still recorded at its final release are reported as leaks.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "allocation_map.h"
#include "component/component_impl.h"
#include "kavro/hoardex.h"
#include "log/log_help.h"
#include "platform.h"
#include "provenance.h"

namespace Kavro {

// What CHoardex answers to GetClassConstant.
constexpr int32_t kHoardexClassConstant = 1;

class CHoardex : public TComponentImpl<IHoardex, CHoardex, kHoardexComponentId,
                                       kHoardexClassConstant, ReleasePolicy::kForcedOnly>,
                 public TLogHelp<CHoardex, kHoardexComponentId> {
 public:
  // Reads the diagnostics settings; with none set the instance is the plain allocator.
  CHoardex();

  void* Alloc(uint32_t creatorId, uint32_t size) override;
  int32_t Free(void* block) override;
  // Later requests get a fresh instance; then the leak report. Alloc and Free must not
  // follow.
  void FinalRelease() override;
  // Ends an instance that was never handed out: a racing first creation won.
  void Discard();

 private:
  void ReportLeaks();

  // Sets the record of a block just obtained; false when it could not be recorded.
  bool RecordBlock(uint32_t creatorId, unsigned char* block, uint32_t size);
  // Erases the block's record, calling giveBack() for the block, or reports the refusal:
  // Free's result.
  template <typename GiveBack>
  int32_t FreeBlock(void* block, GiveBack giveBack);

  // With diagnostics settings on (hoardex_provenance.cpp): Alloc with the block's side
  // data, the lines that follow a refused free, a leak record's lines and the report's
  // closing lines, and the lines of one stack and of the modules it names.
  void* AllocWithSideData(uint32_t creatorId, uint32_t size);
  int32_t FreeWithSideData(void* block);
  void OnBreak(const BlockSideData& side);
  void ReportRefusedFreeStack();
  // Adds the record's stack to usedStacks; with no memory for it, the report's end
  // lists every stack kept.
  void ReportRecordSideData(const AllocationRecord& record, std::vector<uint32_t>& usedStacks);
  void ReportUsedStacks(std::vector<uint32_t>& usedStacks);
  // Writes the stack's lines, and adds the modules it names to `modules`.
  void ReportStack(uint32_t stackId, std::vector<uint16_t>& modules);
  void ReportModules(std::vector<uint16_t>& modules);
  // A setting left out, on the debugger output and in the log whatever the flags say
  // of the debugger output.
  void ReportOptionProblem(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  class OptionProblemLines;

  // The allocator lock is the shards' locks (allocation_map.h): Alloc and Free hold the
  // lock of their block's shard for the map update only and report after leaving it,
  // so that a call out of the module (the log helper, the factory, debugger output)
  // never holds one shard while it may wait for another. The leak report holds them
  // all, as one recursive lock would be held: it is taken first, the log lock second.
  AllocationMap allocations_;
  // Null unless a diagnostics setting is on; fixed at construction. Blocks then start
  // kSideDataSize bytes into what the free store gave (provenance.h).
  std::unique_ptr<Provenance> provenance_;
  std::atomic<bool> finalReportBegun_{false};
  // Set when an allocation could not note its stack for the report's end.
  bool usedStacksLost_ = false;
};

// The creator of component ID 3: the one allocator instance, built and registered with
// the factory component at the first request.
IComponent* CreateHoardex() noexcept;

// Called by the instance's final release: later requests get a fresh instance.
void ForgetAllocatorInstance(CHoardex* instance);

}  // namespace Kavro
