/*
 * Pairs the records of a report with their stacks and gathers the frames and modules. AfterRecord
 * remembers one record, and the next Take uses or forgets it, so a block line counts only directly
 * after its record. Frames go to the stack begun last, until a line of another kind ends it.
 */
#include "report_stacks.h"

namespace hoardex_leaks {

void ReportStacks::AfterRecord(uint32_t creator, uint32_t size) {
  recordPending_ = true;
  creator_ = creator;
  size_ = size;
  inStack_ = false;
}

void ReportStacks::Take(const ProvenanceText& line) {
  const bool recordPending = recordPending_;
  recordPending_ = false;
  switch (line.kind) {
    case ProvenanceKind::kBlock:
      if (recordPending) {
        any_ = true;
        ++blocks_[{line.stack, creator_, size_}];
      }
      inStack_ = false;
      return;
    case ProvenanceKind::kStack:
      any_ = true;
      inStack_ = true;
      stackId_ = line.stack;
      // A stack printed again replaces its earlier frames instead of adding to them.
      stacks_[line.stack].clear();
      return;
    case ProvenanceKind::kFrame: {
      std::vector<FrameRef>* frames = inStack_ ? &stacks_[stackId_] : nullptr;
      // Frames must come as 0, 1, 2: if 1 is lost, frame 2 meets a size of 1, and the stack keeps
      // frame 0 alone.
      if (frames != nullptr && line.number == frames->size()) {
        frames->push_back({line.module, line.offset});
      } else {
        inStack_ = false;  // a frame out of order: what follows is not this stack's
      }
      return;
    }
    case ProvenanceKind::kModule: {
      ModuleEntry& module = modules_[line.module];
      module.path = line.path;
      module.identity = line.identity;
      module.link = line.link;
      inStack_ = false;
      return;
    }
    case ProvenanceKind::kDropped:
      dropped_ += line.number;
      inStack_ = false;
      return;
    default: inStack_ = false; return;
  }
}

}  // namespace hoardex_leaks
