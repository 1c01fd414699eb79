// Conversion between the Windows-form paths of the services and the system's paths.
#pragma once

#include <string>

namespace kavro_posix {

// Z:\a\b, Z:a\b and \a\b become /a/b: drive Z: is the root, and every backslash becomes
// a slash. A path without a drive stays relative to the current directory, as on
// Windows. Any other drive has no meaning here: false with ERROR_PATH_NOT_FOUND, as
// Windows fails for a drive that does not exist, never a path in the current directory.
bool ToNativePath(const char* windowsPath, std::string& nativePath);

// /a/b becomes Z:\a\b: the root is drive Z:, separators are backslashes.
std::string ToWindowsPath(const std::string& nativePath);

}  // namespace kavro_posix
