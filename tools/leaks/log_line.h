// One line of a log, as the allocator's log helper writes it, taken apart.
//
// The lines and texts are those of log/report_texts.h, the one statement of the format:
// A log file line:     "<number>\t<hh>:<mm>:<ss>\t[P<process>][T<thread>][M<module>][Error]<text>"
// A debugger text:     "[T<thread>][M<module>][Error]<text>"
// A captured text that kept its process tag, "[P<process>][T<thread>]...", is read too.
// Numbers are signed decimal (the line number wraps). Of the allocator's texts, the
// leak report's separator, block count and record lines and the refused free are read.
// An address has 8 digits from a 32-bit module, 16 from a 64-bit one. The size is
// unsigned; a negative size, as a module printing it signed writes for 2 GiB and more,
// is read back as the unsigned size it stands for. Anything else is another line.
#pragma once

#include <stdint.h>

#include <string_view>

#include "leak_summary.h"
#include "live_view_lines.h"
#include "provenance_lines.h"

namespace hoardex_leaks {

// kProvenance: one of the lines the diagnostics settings add (provenance_lines.h);
// kLiveView: one of the integrity and live view lines (live_view_lines.h).
enum class LineKind {
  kOther,
  kSeparator,
  kBlockCount,
  kRecord,
  kRefusedFree,
  kProvenance,
  kLiveView
};

struct LogLine {
  LineKind kind = LineKind::kOther;
  LineOrigin origin;
  uint32_t count = 0;         // kBlockCount
  ProvenanceText provenance;  // kProvenance
  LiveViewText liveView;      // kLiveView
  uint32_t creator = 0;       // kRecord
  uint32_t size = 0;          // kRecord
  std::string_view address;   // kRecord and kRefusedFree: "0x" and the digits
};

// Reads `line`, given without its line end (a trailing '\r' is ignored).
LogLine ReadLogLine(std::string_view line);

}  // namespace hoardex_leaks
