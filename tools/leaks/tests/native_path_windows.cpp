/*
 * Hands paths back unchanged, makes no FIFO and names the null device.
 */
#include "native_path.h"

namespace kavro_test {

std::string NativePath(const std::string& moduleForm) { return moduleForm; }

bool MakeFifo(const std::string&) { return false; }

const char* NullDevice() { return "NUL"; }

}  // namespace kavro_test
