// The files of a rotated log set, as the sample factory module names them: the current
// file app.log, then app.1.log (the newest full one), app.2.log, ... A name without an
// extension takes the number at its end (app, app.1, app.2, ...).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hoardex_leaks {

// The name of the full file numbered `number` (from 1) of the set of `base`.
std::string NumberedLogName(const std::string& base, uint32_t number);

// The files of the set that exist, oldest first, the current file last: each numbered
// one that exists, from the highest number the sample factory keeps down to 1, then
// `base` itself when it exists. Empty when none exists.
std::vector<std::string> RotatedSet(const std::string& base);

}  // namespace hoardex_leaks
