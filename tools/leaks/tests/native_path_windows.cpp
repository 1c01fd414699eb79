#include "native_path.h"

namespace kavro_test {

std::string NativePath(const std::string& moduleForm) { return moduleForm; }

bool MakeFifo(const std::string&) { return false; }

}  // namespace kavro_test
