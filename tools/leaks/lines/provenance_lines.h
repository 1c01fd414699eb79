// The allocator's diagnostics lines (format version 2), read from the text of a log
// helper line: a record's number and stack, a stack and its frames, a module, the stacks
// the table had no room for, and the line of a break at one allocation.
//   "Number:<n> Stack:<id>"
//   "Stack:<id> Depth:<n>"
//   "Frame:<i> Module:<id> Offset:0x<hex>"
//   "Module:<id> Base:0x<hex> Size:0x<hex> Link:0x<hex> Identity:<text> Path:<path>"
//   "Stacks not kept, table full: <n>"
//   "Break at allocation <n>: no debugger present, Stack:<id>"
// and of the integrity lines' histories:
//   "Freed at Stack:<id>"
//   "Found at Stack:<id>"
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

namespace hoardex_leaks {

enum class ProvenanceKind {
  kNone,
  kBlock,
  kStack,
  kFrame,
  kModule,
  kDropped,
  kBreak,
  kFreedAt,
  kFoundAt,
};

struct ProvenanceText {
  ProvenanceKind kind = ProvenanceKind::kNone;
  uint32_t number = 0;  // kBlock, kBreak: the allocation; kFrame: the frame's index;
                        // kDropped: the stacks not kept; kStack: the depth
  uint32_t stack = 0;   // kBlock, kStack, kBreak, kFreedAt, kFoundAt
  uint32_t module = 0;  // kFrame, kModule
  uint64_t offset = 0;  // kFrame
  uint64_t base = 0;    // kModule
  uint64_t size = 0;
  uint64_t link = 0;
  std::string identity;
  std::string path;
};

// A module as the report's module table gives it.
struct ModuleEntry {
  std::string path;      // as the module wrote it (Windows form)
  std::string identity;  // "PDB:...", "BuildId:..." or "-"
  uint64_t link = 0;     // the address its base stands for in the binary
};

// Reads `text`, a log helper line's text after its tags; kNone when it is none of these.
ProvenanceText ReadProvenanceText(std::string_view text);

}  // namespace hoardex_leaks
