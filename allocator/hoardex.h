// The tracked allocator, component ID 3: every block it hands out is recorded with the
// requester's creator ID and its size; a pointer it did not hand out is refused and
// reported; blocks still recorded at its final release are reported as leaks. The
// component forwards to the plain tracked allocator, to the diagnostics its settings
// turn on (allocator/diagnostics/), and to the live view.
#pragma once

#include <stdint.h>

#include <cstdarg>
#include <memory>

#include "allocator/diagnostics/diagnostics.h"
#include "allocator/diagnostics/live_view.h"
#include "component/component_impl.h"
#include "hoardex_options.h"
#include "kavro/hoardex.h"
#include "kavro/hoardex_diagnostics.h"
#include "log/log_help.h"
#include "platform.h"
#include "report_lines.h"
#include "tracked_allocator.h"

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

  uint32_t Checkpoint() override { return liveView_.Checkpoint(); }
  int32_t ReportSince(uint32_t mark) override { return liveView_.ReportSince(mark); }
  int32_t GetCreatorStatistics(uint32_t creatorId, HoardexCreatorStatistics* out) override {
    return liveView_.GetCreatorStatistics(creatorId, out);
  }
  int32_t ReportStatistics() override { return liveView_.ReportStatistics(); }
  int32_t CheckHeap() override { return liveView_.CheckHeap(); }

 private:
  // The report lines through the log helper, as LogError writes them.
  class Lines final : public ReportLines {
   public:
    explicit Lines(CHoardex& owner) : owner_(owner) {}

   private:
    void WriteV(const char* format, va_list arguments) override;
    CHoardex& owner_;
  };
  class OptionProblemLines;
  // A setting left out, on the debugger output and in the log whatever the flags say
  // of the debugger output.
  void ReportOptionProblem(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  TrackedAllocator tracked_;
  // Null unless a diagnostics setting is on; fixed at construction. Free tests it and
  // nothing else; Alloc tests it through plainSizeLimit_.
  std::unique_ptr<Diagnostics> diagnostics_;
  // Alloc's requests of a size s with s - 1 at or above this take the unusual path: all
  // of them with diagnostics (0), else only size 0 (whose s - 1 is the maximum). Set
  // with diagnostics_ and fixed with it, so that one comparison tests both.
  uint32_t plainSizeLimit_ = UINT32_MAX;
  // The settings left out when the instance was built, until ReportSettingProblems.
  HeldOptionProblems settingProblems_;
  Lines lines_{*this};
  LiveView liveView_{tracked_, lines_};
};

// The creator of component ID 3: the one allocator instance, built and registered with
// the factory component at the first request.
IComponent* CreateHoardex() noexcept;

// Called by the instance's final release: later requests get a fresh instance.
void ForgetAllocatorInstance(CHoardex* instance);

}  // namespace Kavro
