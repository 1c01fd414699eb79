// The global allocation functions of the bookkeeping bench, replaced so that they count
// the bytes live on the free store. Hoardex takes its blocks and its records from the
// same functions (the executable's replacement binds the module's calls too).
#pragma once

#include <stdint.h>

namespace kavro_bench {

// Bytes requested through every form of operator new and not yet given back.
int64_t LiveFreeStoreBytes();

}  // namespace kavro_bench
