#include "report_stacks.h"

namespace hoardex_leaks {

void ReportStacks::AfterRecord(uint32_t creator, uint32_t size) {
  recordPending_ = true;
  creator_ = creator;
  size_ = size;
  stack_ = nullptr;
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
      stack_ = nullptr;
      return;
    case ProvenanceKind::kStack:
      any_ = true;
      stack_ = &stacks_[line.stack];
      stack_->clear();
      stack_->reserve(line.number);
      return;
    case ProvenanceKind::kFrame:
      if (stack_ != nullptr && line.number == stack_->size()) {
        stack_->push_back({line.module, line.offset});
      } else {
        stack_ = nullptr;  // a frame out of order: what follows is not this stack's
      }
      return;
    case ProvenanceKind::kModule: {
      ModuleEntry& module = modules_[line.module];
      module.path = line.path;
      module.identity = line.identity;
      module.link = line.link;
      stack_ = nullptr;
      return;
    }
    case ProvenanceKind::kDropped:
      dropped_ += line.number;
      stack_ = nullptr;
      return;
    default: stack_ = nullptr; return;
  }
}

}  // namespace hoardex_leaks
