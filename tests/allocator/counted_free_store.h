// The allocation map test's free store: the global allocation functions replaced by
// counted ones, whose nothrow form a test can make refuse. They live in a file of
// their own so that the compiler never sees both sides of a pair inlined together.
#pragma once

#include <atomic>

namespace kavro_test {

// The map takes its tables through the nothrow form; while set, that form refuses.
extern std::atomic<bool> refuseTables;
// Every form is counted, so that a test can show that a step takes no memory at all.
extern std::atomic<long> allocations;
// The bytes asked for by the blocks now live, so that a test can weigh what a step keeps.
extern std::atomic<long> liveBytes;

}  // namespace kavro_test
