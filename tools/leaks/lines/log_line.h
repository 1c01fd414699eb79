// One line of a log, as the allocator's log helper writes it, taken apart.
//
// The lines and texts are those of log/report_texts.h, the one statement of the format:
// A log file line:     "<number>\t<hh>:<mm>:<ss>\t[P<process>][T<thread>][M<module>][Error]<text>"
// A debugger text:     "[T<thread>][M<module>][Error]<text>"
// A captured text that kept its process tag, "[P<process>][T<thread>]...", is read too.
// Numbers are signed decimal (the line number wraps). The texts the allocator writes:
//   "=====================================================================" (69 '=')
//   "Detect memory leak, block count = <n>"
//   "Creator:0x<8 hex> Size:<decimal> Location:0x<8 or 16 lower-case hex>"
//   "Try to free memory not alloced by me. pMemory=0x<8 or 16 upper-case hex>"
//   "Memory alloc fail!"
// An address has 8 digits from a 32-bit module, 16 from a 64-bit one. The size is
// unsigned; a negative size, as a module printing it signed writes for 2 GiB and more,
// is read back as the unsigned size it stands for. Any other text of a line with the
// tags is another line of the log helper, which still carries its number.
#pragma once

#include <stdint.h>

#include <optional>
#include <string_view>

#include "live_view_lines.h"
#include "profile_lines.h"
#include "provenance_lines.h"

namespace hoardex_leaks {

// Who wrote a line: the process (absent from debugger output, which carries no process
// tag), the thread and the module id of the log helper; and the run of the process it
// belongs to, which the gatherer sets (an index into its runs), since a process id may
// come again in a log that several runs appended to.
struct LineOrigin {
  std::optional<int32_t> process;
  int32_t thread = 0;
  int32_t module = 0;
  uint32_t run = 0;

  friend bool operator<(const LineOrigin& a, const LineOrigin& b) {
    if (a.run != b.run) return a.run < b.run;
    if (a.module != b.module) return a.module < b.module;
    return a.thread < b.thread;
  }
  friend bool operator==(const LineOrigin& a, const LineOrigin& b) {
    return a.run == b.run && a.thread == b.thread && a.module == b.module;
  }
};

// kProvenance: one of the lines the diagnostics settings add (provenance_lines.h);
// kLiveView: one of the integrity and live view lines (live_view_lines.h); kProfile: a
// line of the heap profile or of the leaks told apart (profile_lines.h).
enum class LineKind {
  kOther,
  kSeparator,
  kBlockCount,
  kRecord,
  kRefusedFree,
  kAllocFailed,
  kProvenance,
  kLiveView,
  kProfile
};

struct LogLine {
  LineKind kind = LineKind::kOther;
  bool tagged = false;    // the log helper's line, with its tags
  bool numbered = false;  // a log file line, with the helper's line number
  uint32_t number = 0;    // that number, as the unsigned counter it prints signed
  LineOrigin origin;
  uint32_t count = 0;         // kBlockCount
  uint32_t creator = 0;       // kRecord
  uint32_t size = 0;          // kRecord
  std::string_view address;   // kRecord and kRefusedFree: "0x" and the digits
  ProvenanceText provenance;  // kProvenance
  LiveViewText liveView;      // kLiveView
  ProfileText profile;        // kProfile

  // The tags of the last tagged line read into this object, as they stood in the line
  // ("[P4242][T4243][M3][Error]"): the lines of a report all carry the same, and a
  // comparison of the bytes costs less than reading the numbers again.
  static constexpr size_t kLongestTags = 64;
  char lastTags[kLongestTags] = {};
  size_t lastTagsLength = 0;  // 0: none kept
  LineOrigin lastOrigin;
};

// Reads `line`, given without its line end (a trailing '\r' is ignored).
LogLine ReadLogLine(std::string_view line);
// The same into `into`, whose fields that the kind of line does not use keep what they
// held: the reader of an input uses one LogLine for all its lines.
void ReadLogLine(std::string_view line, LogLine& into);

}  // namespace hoardex_leaks
