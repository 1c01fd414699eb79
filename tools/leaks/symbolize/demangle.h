// Function names as a user reads them: a symbolizer gives some mangled, notably those
// of a 32-bit PE, whose symbols carry the leading underscore of that target.
#pragma once

#include <string>

namespace hoardex_leaks {

// The demangled form of an Itanium C++ name ("_Z...", or "__Z..." with the PE's
// underscore); any other name as it is.
std::string Demangled(const std::string& name);

}  // namespace hoardex_leaks
