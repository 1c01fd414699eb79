// The stacks a leak report carries when the allocator's diagnostics settings were on:
// each record's stack, the stacks the report lists and the modules they run through.
// The lines follow the ones they belong to: a record's "Number:... Stack:..." line the
// record, a stack's frames its "Stack:... Depth:..." line. Blocks are kept as counts
// per stack, creator and size, so that memory grows with the distinct sites, not with
// the records.
#pragma once

#include <stdint.h>

#include <map>
#include <tuple>
#include <vector>

#include "provenance_lines.h"

namespace hoardex_leaks {

struct FrameRef {
  uint32_t module = 0;  // 65535: no module; then offset is the address
  uint64_t offset = 0;
};

struct BlockKey {
  uint32_t stack = 0;  // 0: no stack
  uint32_t creator = 0;
  uint32_t size = 0;
  friend bool operator<(const BlockKey& a, const BlockKey& b) {
    return std::tie(a.stack, a.creator, a.size) < std::tie(b.stack, b.creator, b.size);
  }
};

// What the stacks of all reports together hold, against their caps, and what was
// counted past them: a module, a stack or a tally that finds no room is not kept. A
// stack past the caps is dropped whole (its blocks count as blocks without a stack).
struct StackCaps {
  static constexpr size_t kKeptModules = 10000;
  static constexpr size_t kKeptStacks = 100000;
  static constexpr size_t kKeptFrames = 1000000;
  static constexpr size_t kKeptTallies = 100000;  // blocks per stack, creator and size

  size_t modules = 0;  // held now
  size_t stacks = 0;
  size_t frames = 0;
  size_t tallies = 0;
  uint64_t modulesNotKept = 0;  // module lines of modules that found no room
  uint64_t stacksNotKept = 0;
  uint64_t blocksNotKept = 0;  // blocks whose stack tally found no room
};

class ReportStacks {
 public:
  // The record just read, which a "Number:... Stack:..." line may follow.
  void AfterRecord(uint32_t creator, uint32_t size);
  // Any other line of the report: a provenance line is applied, anything else ends
  // the record's and the stack's lines. What is kept is held in `caps`.
  void Take(const ProvenanceText& line, StackCaps& caps);
  // Gives up all it holds, and its share of `caps`.
  void Release(StackCaps& caps);

  bool Any() const { return any_; }
  const std::map<BlockKey, uint64_t>& blocks() const { return blocks_; }
  const std::map<uint32_t, std::vector<FrameRef>>& stacks() const { return stacks_; }
  const std::map<uint32_t, ModuleEntry>& modules() const { return modules_; }
  uint64_t droppedStacks() const { return dropped_; }

 private:
  bool any_ = false;
  bool recordPending_ = false;
  uint32_t creator_ = 0;
  uint32_t size_ = 0;
  // The stack whose frames follow, by its ID (the report may be copied or moved).
  bool inStack_ = false;
  uint32_t stackId_ = 0;
  std::map<BlockKey, uint64_t> blocks_;
  std::map<uint32_t, std::vector<FrameRef>> stacks_;
  std::map<uint32_t, ModuleEntry> modules_;
  uint64_t dropped_ = 0;
  size_t frames_ = 0;  // of all its stacks

  void DropStack(std::map<uint32_t, std::vector<FrameRef>>::iterator stack, StackCaps& caps);
};

}  // namespace hoardex_leaks
