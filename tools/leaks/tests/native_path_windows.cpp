#include "native_path.h"

namespace leaks_test {

std::string NativePath(const std::string& moduleForm) { return moduleForm; }

}  // namespace leaks_test
