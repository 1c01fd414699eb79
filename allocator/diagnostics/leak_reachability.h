// Leaks told apart (reachability=1): at the final leak report the leaked blocks are
// read for pointers to each other (leak_graph.h), and each record's lines are followed
// by whether it is a direct leak, with what it holds, or an indirect one, with the
// direct leak that holds it; the report ends with the direct leaks, most bytes first,
// and the sums of both kinds. Only the blocks the allocator handed out are read.
#pragma once

#include <memory>

#include "allocator/report_lines.h"
#include "allocator/tracked_allocator.h"
#include "diagnostic.h"
#include "leak_graph.h"

namespace Kavro {

class LeakReachability final : public Diagnostic {
 public:
  LeakReachability(TrackedAllocator& tracked, ReportLines& lines)
      : tracked_(tracked), lines_(lines) {}

  // REQUIRES (both): the whole map held, as the leak report holds it.
  void OnLeakRecord(const AllocationRecord& record, ReportNotes& notes) override;
  void OnReportEnd(ReportNotes& notes) override;

 private:
  // The graph of the blocks recorded now; null without memory for it.
  void Scan();

  TrackedAllocator& tracked_;
  ReportLines& lines_;
  bool scanned_ = false;
  std::unique_ptr<LeakGraph> graph_;
};

}  // namespace Kavro
