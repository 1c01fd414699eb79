// The fields of a baseline (an earlier --json output) that both comparisons read.
#pragma once

#include <stdint.h>

#include "json.h"

namespace hoardex_leaks {

// A creator ID as the --json output writes it, "0x" and 1 to 8 hex digits (of either
// case, as an edited baseline may have them); false for no such string.
bool ReadCreator(const JsonValue* value, uint32_t& creator);

}  // namespace hoardex_leaks
