#include "native_path.h"

namespace kavro_test {

std::string NativePath(const std::string& moduleForm) { return moduleForm; }

}  // namespace kavro_test
