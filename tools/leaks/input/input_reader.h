// Reads an input in one pass, in chunks, and hands each line to the collector: memory
// stays the same whatever the size of the input or of its lines.
#pragma once

#include <stdint.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

#include "report_collector.h"

namespace hoardex_leaks {

// A line on standard error telling how far the reading of an input has come, shown only
// once the input has taken more than a second, and only when `enabled`.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled, const std::string& name, uint64_t size);
  void Update(uint64_t bytesRead);
  // Ends the line, when one was shown.
  void Finish();

 private:
  void Show(uint64_t bytesRead);

  std::ostream& err_;
  const bool enabled_;
  const std::string name_;  // as the terminal is shown it
  const uint64_t size_;     // 0 when unknown (standard input)
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_;
  bool anyShown_ = false;
  uint64_t bytesRead_ = 0;
};

// Reads `file` to its end as the input `name`. A last line without a line end was cut
// while it was written: it is skipped and noted. False when reading fails; `error`
// then says why.
bool ReadInput(std::FILE* file, const std::string& name, ReportCollector& collector,
               ProgressLine& progress, std::string& error);

}  // namespace hoardex_leaks
