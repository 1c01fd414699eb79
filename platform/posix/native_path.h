// Conversion between the Windows-form paths of the services and the system's paths.
#pragma once

#include <string>

namespace kavro_posix {

// Z:\a\b and \a\b become /a/b; every backslash becomes a slash. Other paths are
// relative to the current directory.
std::string ToNativePath(const char* windowsPath);

// /a/b becomes Z:\a\b: the root is drive Z:, separators are backslashes.
std::string ToWindowsPath(const std::string& nativePath);

}  // namespace kavro_posix
