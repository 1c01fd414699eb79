// Files for the fuzz targets: a scratch directory under the system's temporary
// directory, made at the first use and removed with everything in it when the process
// exits. Names are given relative to it; the module sees them in its own (Windows)
// form, Z:\tmp\kavro-fuzz-XXXXXX\name on POSIX.
#pragma once

#include <stddef.h>

#include <string>

namespace kavro_test {

// The scratch directory in module form, without a trailing separator.
const std::string& ScratchDirectory();

// The module-form path of `name` (which may use backslashes for subdirectories).
std::string ScratchPath(const std::string& name);

// Makes the subdirectory `name` of the scratch directory if it is missing.
void MakeScratchDirectory(const std::string& name);

// Writes `size` bytes as the whole file `name`, made or replaced.
void WriteScratchFile(const std::string& name, const void* data, size_t size);
void WriteScratchFile(const std::string& name, const std::string& text);

// Removes the file `name` when it exists.
void RemoveScratchFile(const std::string& name);

// Ends the process with a message when `holds` is false: libFuzzer keeps the input
// that did it.
void Require(bool holds, const char* what);

}  // namespace kavro_test
