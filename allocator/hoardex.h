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
#include "creator_statistics.h"
#include "heap_integrity.h"
#include "kavro/hoardex.h"
#include "kavro/hoardex_diagnostics.h"
#include "log/log_help.h"
#include "platform.h"
#include "provenance.h"

namespace Kavro {

// What CHoardex answers to GetClassConstant.
constexpr int32_t kHoardexClassConstant = 1;

class CHoardex : public TComponentImpl<IHoardex, CHoardex, kHoardexComponentId,
                                       kHoardexClassConstant, ReleasePolicy::kForcedOnly>,
                 public TLogHelp<CHoardex, kHoardexComponentId>,
                 public IHoardexDiagnostics {
 public:
  // Reads the diagnostics settings; with none set the instance is the plain allocator.
  CHoardex();
  // Reports the settings left out, once: by the instance that was published, so that
  // racing first creations report them once and those discarded leave no trace.
  void ReportSettingProblems();

  void* Alloc(uint32_t creatorId, uint32_t size) override;
  int32_t Free(void* block) override;
  // Later requests get a fresh instance; then the leak report. Alloc and Free must not
  // follow.
  void FinalRelease() override;
  // Ends an instance that was never handed out: a racing first creation won.
  void Discard();

  // The live view (hoardex_diagnostics.cpp).
  uint32_t Checkpoint() override;
  int32_t ReportSince(uint32_t mark) override;
  int32_t GetCreatorStatistics(uint32_t creatorId, HoardexCreatorStatistics* out) override;
  int32_t ReportStatistics() override;
  int32_t CheckHeap() override;

 private:
  void ReportLeaks();

  // Erases the block's record, calling giveBack() for the block, or reports the refusal:
  // Free's result.
  template <typename GiveBack>
  int32_t FreeBlock(void* block, GiveBack giveBack);

  // With diagnostics settings on (hoardex_provenance.cpp): Alloc with the block's side
  // data, the lines that follow a refused free, a leak record's lines and the report's
  // closing lines, and the lines of one stack and of the modules it names.
  void* AllocWithSideData(uint32_t creatorId, uint32_t size);
  int32_t FreeWithSideData(void* block);
  // stats=1 alone: the plain blocks, counted per creator.
  void* AllocCounted(uint32_t creatorId, uint32_t size);
  int32_t FreeCounted(void* block);
  void OnBreak(const BlockSideData& side);
  void ReportRefusedFreeStack();
  // The stacks a report's records name, for the report's end; `lost` when there was no
  // memory to note one, and the end then lists every stack kept.
  struct UsedStacks {
    std::vector<uint32_t> ids;
    bool lost = false;
  };
  // A record's number line; notes its stack in `used`.
  void ReportNumber(uint32_t number, uint32_t stackId, UsedStacks& used);
  void ReportUsedStacks(UsedStacks& used);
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

  // With guards, fill or a quarantine (hoardex_integrity.cpp). A block whose record
  // has just gone goes back, or into the quarantine, once its guards are checked.
  void ReleaseFreed(unsigned char* block);
  // A refused free: the block and, with numbers on, the history of a quarantined block,
  // else the refused call's stack.
  void ReportRefusedFree(const void* block);
  // What a check found of one block, copied while the block was still the allocator's,
  // so that its lines can be written after every lock is left.
  struct GuardFinding {
    AllocationRecord record;
    uint32_t front;  // the guard bytes changed on each side
    uint32_t back;
    uint32_t number;  // the block's side data, with numbers on
    uint32_t stackId;
  };
  struct QuarantineFinding {
    QuarantinedBlock entry;
    uint32_t changed;
  };
  // Counts the guard bytes changed on each side of a block whose memory the caller
  // keeps from being given back, into `finding`; true when some were. Does not mend them.
  bool InspectGuards(const AllocationRecord& record, GuardFinding& finding) const;
  // Sets both guards back, so that a later write shows anew.
  void MendGuards(const AllocationRecord& record) const;
  // Reports each side whose guard changed, then, with `history`, the block's number
  // line and stacks.
  void ReportGuards(const GuardFinding& finding, const char* found, bool history);
  // Counts the bytes of a quarantined block, and of its guards, changed since its free;
  // MendQuarantined sets them back, so that a later write shows anew. The caller keeps
  // the block from being given back meanwhile.
  uint32_t CountWrittenAfterFree(const QuarantinedBlock& entry) const;
  void MendQuarantined(const QuarantinedBlock& entry) const;
  // Reports a quarantined block written to after its free.
  void ReportQuarantined(const QuarantineFinding& finding, const char* found);
  // With numbers on: a quarantined block's number line, the stack of its free, and the
  // stacks of its allocation, its free and, for a refused call, of that call.
  void ReportHistory(const QuarantinedBlock& entry, bool refusedCall);
  // Checks a block that leaves the quarantine and gives it back.
  void GiveBackQuarantined(const QuarantinedBlock& entry, const char* found);
  // Takes the blocks due out of the quarantine (with `all`, every one), checking each.
  void LeaveQuarantine(bool all, const char* found);
  // check_every=N: counts a call, and checks the heap at every Nth.
  void CountCheckedCall();
  unsigned char* StartOf(void* block) const;
  // Allocation numbers on (numbers=, stacks=, break=): the records' lines carry them.
  bool Numbered() const { return provenance_ != nullptr && provenance_->options().NumbersOn(); }
  BlockSideData SideDataOf(const void* block) const;

  // A record the live view lists, with its side data's number and stack (0 without
  // numbers), read while the map is held.
  struct ListedRecord {
    AllocationRecord record;
    uint32_t number;
    uint32_t stackId;
  };
  // The records of the blocks allocated since `mark`, in no particular order; false for
  // a mark never given.
  bool CollectSince(uint32_t mark, std::vector<ListedRecord>& out) KAVRO_REQUIRES(allocations_);
  // The guards of every live block and the quarantined blocks, each check under its
  // lock, mending what it finds; the findings are written after.
  void FindDamagedGuards(std::vector<GuardFinding>& out);
  void FindWrittenAfterFree(std::vector<QuarantineFinding>& out);

  // The allocator lock is the shards' locks (allocation_map.h): Alloc and Free hold the
  // lock of their block's shard for the map update only and report after leaving it,
  // so that a call out of the module (the log helper, the factory, debugger output)
  // never holds one shard while it may wait for another. The live view and the checks
  // copy what they report under the locks and write after leaving them. The leak report
  // holds them all, as one recursive lock would be held: it is taken first, the log
  // lock second.
  AllocationMap allocations_;
  // Null unless a diagnostics setting is on; fixed at construction. Blocks then start
  // kSideDataSize bytes into what the free store gave (provenance.h).
  std::unique_ptr<Provenance> provenance_;
  // Alloc's requests of a size s with s - 1 at or above this take the unusual path: all
  // of them with a setting on (0), else only size 0 (whose s - 1 is the maximum).
  uint32_t plainSizeLimit_ = UINT32_MAX;
  // The settings left out when the instance was built, until ReportSettingProblems.
  HeldOptionProblems settingProblems_;
  std::atomic<bool> finalReportBegun_{false};
  // The settings of the heap's integrity and statistics, fixed at construction: the
  // guard on each side (0: none), the quarantine and the per-creator table (null: off).
  bool sideData_ = false;
  size_t guardSize_ = 0;
  std::unique_ptr<Quarantine> quarantine_;
  std::unique_ptr<CreatorStatistics> statistics_;
  std::atomic<uint32_t> checkedCalls_{0};
  // With no setting on, a mark is the set of live addresses at that moment, lowest
  // first; mark N is snapshots_[N - 1]. The lock comes after the allocator lock.
  SpinLock marksLock_ KAVRO_ACQUIRED_BEFORE(logLockLevel);
  std::vector<std::vector<uintptr_t>> snapshots_ KAVRO_GUARDED_BY(marksLock_);
};

// The creator of component ID 3: the one allocator instance, built and registered with
// the factory component at the first request.
IComponent* CreateHoardex() noexcept;

// Called by the instance's final release: later requests get a fresh instance.
void ForgetAllocatorInstance(CHoardex* instance);

}  // namespace Kavro
