/*
 * Collects the stack, frame and module lines of a leak report, one line at a time, in a small
 * state machine. AfterRecord opens the way for one block line, and a stack line for the frames
 * after it; other lines close both. Whatever is kept is also charged to a StackCaps that reports
 * share, so each removal must be taken off there too.
 */
#include "report_stacks.h"

namespace hoardex_leaks {

void ReportStacks::AfterRecord(uint32_t creator, uint32_t size) {
  recordPending_ = true;
  creator_ = creator;
  size_ = size;
  inStack_ = false;
}

// The frames must be subtracted before the erase, which destroys the vector that tells how many
// there were.
void ReportStacks::DropStack(std::map<uint32_t, std::vector<FrameRef>>::iterator stack,
                             StackCaps& caps) {
  caps.frames -= stack->second.size();
  frames_ -= stack->second.size();
  --caps.stacks;
  ++caps.stacksNotKept;
  stacks_.erase(stack);
  inStack_ = false;
}

void ReportStacks::Take(const ProvenanceText& line, StackCaps& caps) {
  // Cleared for each line whatever its kind, so a block line counts only directly after its
  // record.
  const bool recordPending = recordPending_;
  recordPending_ = false;
  switch (line.kind) {
    case ProvenanceKind::kBlock:
      if (recordPending) {
        any_ = true;
        const BlockKey key{line.stack, creator_, size_};
        const auto found = blocks_.find(key);
        if (found != blocks_.end()) {
          // A known tally grows even when the cap is reached; only new keys need room.
          ++found->second;
        } else if (caps.tallies < StackCaps::kKeptTallies) {
          blocks_.emplace(key, 1);
          ++caps.tallies;
        } else {
          ++caps.blocksNotKept;
        }
      }
      inStack_ = false;
      return;
    case ProvenanceKind::kStack: {
      any_ = true;
      inStack_ = false;
      const auto found = stacks_.find(line.stack);
      // A stack listed again starts afresh, and its old frames are given back first or they would
      // be charged twice.
      if (found != stacks_.end()) {
        caps.frames -= found->second.size();
        frames_ -= found->second.size();
        found->second.clear();
      } else if (caps.stacks < StackCaps::kKeptStacks) {
        stacks_.emplace(line.stack, std::vector<FrameRef>());
        ++caps.stacks;
      } else {
        ++caps.stacksNotKept;
        return;
      }
      inStack_ = true;
      stackId_ = line.stack;
      return;
    }
    case ProvenanceKind::kFrame: {
      const auto stack = inStack_ ? stacks_.find(stackId_) : stacks_.end();
      // Frame numbers start at 0, so the number must equal the frames held: after two frames, only
      // number 2 fits.
      if (stack == stacks_.end() || line.number != stack->second.size()) {
        inStack_ = false;  // a frame out of order: what follows is not this stack's
      } else if (caps.frames < StackCaps::kKeptFrames) {
        stack->second.push_back({line.module, line.offset});
        ++caps.frames;
        ++frames_;
      } else {
        DropStack(stack, caps);
      }
      return;
    }
    case ProvenanceKind::kModule: {
      inStack_ = false;
      auto found = modules_.find(line.module);
      if (found == modules_.end()) {
        if (caps.modules >= StackCaps::kKeptModules) {
          ++caps.modulesNotKept;
          return;
        }
        found = modules_.emplace(line.module, ModuleEntry()).first;
        ++caps.modules;
      }
      ModuleEntry& module = found->second;
      module.path = line.path;
      module.identity = line.identity;
      module.link = line.link;
      return;
    }
    case ProvenanceKind::kDropped:
      dropped_ += line.number;
      inStack_ = false;
      return;
    default: inStack_ = false; return;
  }
}

void ReportStacks::Release(StackCaps& caps) {
  // The shares are read from the containers, so they must be returned before the reset empties
  // them.
  caps.modules -= modules_.size();
  caps.stacks -= stacks_.size();
  caps.frames -= frames_;
  caps.tallies -= blocks_.size();
  *this = ReportStacks();
}

}  // namespace hoardex_leaks
