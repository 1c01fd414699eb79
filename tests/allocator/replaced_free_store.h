// The test executable's global allocation functions, which the loaded module's calls
// resolve to where it takes them from the C++ runtime shared with the executable: they
// fail on demand, and can hand out one kind of block from a pool of their own. The
// array forms give the allocator's blocks, the single forms the records' nodes.
#pragma once

#include <stddef.h>

#include <atomic>
#include <functional>

namespace kavro_test {

// The next this many requests of each form fail.
extern std::atomic<int> failArrays;
extern std::atomic<int> failSingles;

// While pooling, arrays of `size` bytes come from two slots of a pool, handed out in
// turn and one at a time: a request waits while a slot is out, so no two such blocks
// are ever live at once. The slots lie in different 1 MiB regions, so their records are
// in different shards. `givenBack` runs on the thread that gives a slot back, once the
// slot may be handed out again. REQUIRES: size at most 64.
void StartPooling(size_t size, std::function<void()> givenBack);
void StopPooling();

}  // namespace kavro_test
