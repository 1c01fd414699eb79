// Paths in module form (Windows form, Z:\... on POSIX) as the system's own file calls
// take them, for the tool, which opens files through the standard library.
#pragma once

#include <string>

namespace kavro_test {

std::string NativePath(const std::string& moduleForm);

}  // namespace kavro_test
