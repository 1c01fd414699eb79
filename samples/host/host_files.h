// Files for host programs, through the platform's file services, with paths in module
// form (Windows form: Z:\... on POSIX as under Wine).
#pragma once

#include <string>

namespace kavro_host {

// The directory of the running executable, without a trailing separator.
std::string ExecutableDirectory();

// Writes the whole text, replacing the file; false when it cannot.
bool WriteTextFile(const std::string& path, const std::string& text);

// The whole file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace kavro_host
