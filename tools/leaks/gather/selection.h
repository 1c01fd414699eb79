// The runs a reader asks for: those of one process id (--process), the last run that
// wrote to the input (--last-run), or both (the last run of that process id).
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "leak_summary.h"

namespace hoardex_leaks {

struct Selection {
  std::optional<int32_t> process;
  bool lastRun = false;
};

// Keeps in `summary` only what the selected runs wrote. False, with `error` saying why,
// when --process names a process id the input does not hold.
bool Select(const Selection& selection, Summary& summary, std::string& error);

}  // namespace hoardex_leaks
