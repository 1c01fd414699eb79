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
#include "symbolizer.h"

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

class ReportStacks {
 public:
  // The record just read, which a "Number:... Stack:..." line may follow.
  void AfterRecord(uint32_t creator, uint32_t size);
  // Any other line of the report: a provenance line is applied, anything else ends
  // the record's and the stack's lines.
  void Take(const ProvenanceText& line);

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
};

}  // namespace hoardex_leaks
