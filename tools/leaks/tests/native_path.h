// Paths in module form (Windows form, Z:\... on POSIX) as the system's own file calls
// take them, for the tool, which opens files through the standard library; and the
// special files a test plants where the system has them.
#pragma once

#include <string>

namespace kavro_test {

std::string NativePath(const std::string& moduleForm);

// Makes a FIFO at the native `path`. False where the system has none (Windows).
bool MakeFifo(const std::string& path);

// The system's null device, which is no regular file.
const char* NullDevice();

}  // namespace kavro_test
