// The diagnostics of one allocator instance: the ordered list of the features its
// settings turn on (feature_registry.cpp), and the paths of Alloc, Free, the checks and
// the reports that call their hooks (diagnostic.h). Built with the instance and fixed
// from then on; with no setting on there is none, and the allocator is the plain one.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "allocator/hoardex_options.h"
#include "allocator/report_lines.h"
#include "allocator/tracked_allocator.h"
#include "block_layout.h"
#include "diagnostic.h"

namespace Kavro {

class HeapProfile;
class NumbersAndStacks;
class Statistics;

class Diagnostics {
 public:
  // Null when no setting is on.
  static std::unique_ptr<Diagnostics> Create(const HoardexOptions& options,
                                             TrackedAllocator& tracked, ReportLines& lines);
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // IHoardex's calls with the features at work.
  void* Alloc(uint32_t creatorId, uint32_t size);
  int32_t Free(void* block);

  // CheckHeap: every feature's findings, written once every lock is left; their number.
  int32_t Check();
  // The final release: the features' last work, then the leak report's hooks.
  void OnFinal();
  void OnLeakRecord(const AllocationRecord& record, ReportNotes& notes);
  void OnReportEnd(ReportNotes& notes);

  const BlockLayout& layout() const { return layout_; }
  // The features the live view reads; null when not on.
  NumbersAndStacks* numbers() const { return numbers_; }
  Statistics* statistics() const { return statistics_; }
  HeapProfile* profile() const { return profile_; }

 private:
  Diagnostics(const HoardexOptions& options, TrackedAllocator& tracked, ReportLines& lines);
  // The registration point.
  void RegisterFeatures(const HoardexOptions& options);
  // Adds a feature at the end of the list, and to the list of each hook it implements.
  template <typename Feature, typename... Arguments>
  Feature* Add(Arguments&&... arguments) {
    auto feature = std::make_unique<Feature>(std::forward<Arguments>(arguments)...);
    Feature* const added = feature.get();
    features_.push_back(std::move(feature));
    Enlist<Feature>(added);
    return added;
  }
  // A hook that a feature leaves as Diagnostic has it names Diagnostic's member: the
  // feature is then not called for it, so that a call pays only for the hooks at work.
  template <typename Feature>
  void Enlist(Diagnostic* feature) {
    using Base = Diagnostic;
    if constexpr (!std::is_same_v<decltype(&Feature::OnBegin), decltype(&Base::OnBegin)>)
      hooks_.onBegin.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnMade), decltype(&Base::OnMade)>)
      hooks_.onMade.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnAlloc), decltype(&Base::OnAlloc)>)
      hooks_.onAlloc.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnFreed), decltype(&Base::OnFreed)>)
      hooks_.onFreed.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnRelease), decltype(&Base::OnRelease)>)
      hooks_.onRelease.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::FindHeld), decltype(&Base::FindHeld)>)
      hooks_.findHeld.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnRefused), decltype(&Base::OnRefused)>)
      hooks_.onRefused.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::AfterCall), decltype(&Base::AfterCall)>)
      hooks_.afterCall.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnLeakRecord), decltype(&Base::OnLeakRecord)>)
      hooks_.onLeakRecord.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnReportEnd), decltype(&Base::OnReportEnd)>)
      hooks_.onReportEnd.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnCheck), decltype(&Base::OnCheck)>)
      hooks_.onCheck.push_back(feature);
    if constexpr (!std::is_same_v<decltype(&Feature::OnFinal), decltype(&Base::OnFinal)>)
      hooks_.onFinal.push_back(feature);
  }
  // A recorded block's record has gone: the features' work, then back to the free store
  // unless one keeps it.
  void Release(const AllocationRecord& record);
  void Refuse(const void* block);

  TrackedAllocator& tracked_;
  ReportLines& lines_;
  const BlockLayout layout_;
  std::vector<std::unique_ptr<Diagnostic>> features_;
  // For each hook, the features that implement it, in the list's order.
  struct {
    std::vector<Diagnostic*> onBegin, onMade, onAlloc, onFreed, onRelease, findHeld, onRefused,
        afterCall, onLeakRecord, onReportEnd, onCheck, onFinal;
  } hooks_;
  NumbersAndStacks* numbers_ = nullptr;
  Statistics* statistics_ = nullptr;
  HeapProfile* profile_ = nullptr;
  // Once the final report has begun a block with side data stays allocated, so that
  // the report may still read it when a call out of the module frees it meanwhile.
  std::atomic<bool> finalReportBegun_{false};
};

}  // namespace Kavro
