// The threads of a test program that have not finished starting, and the wait for them
// at the program's exit (Windows only).
//
// Wine ends a process with SIGSEGV, now and then, when ExitProcess ends a thread that is
// still starting: the signal that ends it finds the thread's register values not yet
// stored, its handler faults, and the second fault ends the whole process. A test
// program starts such threads without asking for them: googletest gives each thread
// that uses SCOPED_TRACE, or reports a result, a watcher thread that waits for it to
// end, and in a short test the watcher is often not running yet when the program exits.
// So every test program waits at its exit until each of its threads has started (the
// loader has run its thread attach) or ended.
#pragma once

#include "platform.h"

namespace kavro_test {

// True once every thread of the process but the calling one has run its thread attach
// or ended; false when one is still starting after `timeoutMilliseconds`.
bool WaitForStartingThreads(DWORD timeoutMilliseconds);

}  // namespace kavro_test
