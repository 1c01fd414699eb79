// Whether two names lead to one file, as the file system decides it.
#pragma once

namespace Kavro {

// Whether left and right name one file: both are absolute file paths (IsAbsoluteFilePath)
// of existing regular files that the file system says are the same (volume and file
// index), whatever their spelling: drive or root, slashes or backslashes, doubled
// separators, dot parts, case where names ignore it, links. When either cannot be
// opened, the texts are compared as the file system compares names (IsSamePath).
bool IsSameFile(const char* left, const char* right);

}  // namespace Kavro
