// Faults injected into loaded modules from the host process, on POSIX. The test
// executable that links fault_injection.cpp replaces the global allocation functions
// and interposes SetFilePointer and WriteFile (it exports them, so a module's calls
// reach them before the platform library's). While armed, the allocations and file
// operations made by the watched images are counted, and the one with the given
// number fails: an allocation throws std::bad_alloc or yields null (nothrow forms);
// a seek returns INVALID_SET_FILE_POINTER with ERROR_SEEK; a write fails with
// ERROR_DISK_FULL having written nothing, or writes only the first half of its bytes.
//
// An allocation belongs to the image of the innermost caller outside the C and C++
// runtimes: a module's own code, or runtime code it called (std::map, std::string),
// but not a listener of the host's that the module's debugger output reached.
#pragma once

#include <stdint.h>

#include <initializer_list>

#include "platform.h"

namespace kavro_test {

enum class WriteFault { kFails, kShort };

// Counts what the images of `modules` do from now on; the `failAt`-th allocation and
// the `failAt`-th file operation fail (counting from 1; 0 fails nothing).
void Arm(std::initializer_list<HMODULE> modules, int64_t failAllocationAt,
         int64_t failFileOperationAt, WriteFault writeFault);
// Stops counting and failing; the counts stay readable.
void Disarm();
// Goes on counting (and failing) after a Disarm, from the counts reached.
void Rearm();

int64_t AllocationsSeen();
int64_t FileOperationsSeen();
// The kind of each file operation seen so far: 's' a seek, 'w' a write (up to 256).
const char* FileOperationKinds();

}  // namespace kavro_test
