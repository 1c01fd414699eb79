// A file's path as a URI reference, as SARIF locates an artifact by.
#pragma once

#include <string>

namespace hoardex_leaks {

// An absolute path (POSIX, a drive's, a share's; backslashes read as slashes) as a file
// URI, any other as a relative reference: every byte but the unreserved ones
// (A-Z a-z 0-9 - . _ ~) and the slashes percent-encoded, a drive's colon kept.
// "/src/a b.cpp" -> "file:///src/a%20b.cpp", "C:\src\x.cpp" -> "file:///C:/src/x.cpp".
std::string FileUri(std::string path);

}  // namespace hoardex_leaks
