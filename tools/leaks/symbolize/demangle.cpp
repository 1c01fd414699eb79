/*
 * Makes Itanium C++ names readable through the C++ runtime, and returns a name unchanged when it
 * cannot.
 */
#include "demangle.h"

#include <cstdlib>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define HOARDEX_LEAKS_DEMANGLER 1
#endif

namespace hoardex_leaks {

std::string Demangled(const std::string& name) {
#ifdef HOARDEX_LEAKS_DEMANGLER
  // For "__Z3foov" the start is 1, so the demangler gets "_Z3foov".
  const size_t start = name.rfind("__Z", 0) == 0 ? 1 : 0;
  if (name.compare(start, 2, "_Z") != 0) return name;
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str() + start, nullptr, nullptr, &status);
  if (text == nullptr) return name;
  std::string result = status == 0 ? std::string(text) : name;
  // The demangler allocates its result with malloc.
  std::free(text);
  return result;
#else
  return name;
#endif
}

}  // namespace hoardex_leaks
