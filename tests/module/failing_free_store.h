// The registry memory test's free store: the global allocation functions, which the
// loaded module's calls resolve to, replaced by ones that fail on demand. They live in
// a file of their own so that the compiler never sees both sides of a pair inlined
// together.
#pragma once

#include <atomic>

namespace kavro_test {

// The number of allocations still to fail, counted down by each one that fails.
extern std::atomic<int> failNextAllocations;

}  // namespace kavro_test
