// Messages to the debugger output stream, and address text for them.
#pragma once

#include <stdint.h>

namespace Kavro {

constexpr int kDebugMessageSize = 1024;

// Formats printf-style into a 1024-byte buffer (cut after 1023 characters, silently)
// and sends it to the debugger output in one call. No line end is added.
void OutputDebugMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// An address as hexadecimal digits with leading zeros and no prefix, as wide as a
// pointer: 8 digits in a 32-bit module, 16 in a 64-bit one. The C library's %p differs
// between systems, so every message prints addresses through this.
struct AddressText {
  char digits[2 * sizeof(void*) + 1];
};
enum class HexCase { kLower, kUpper };
AddressText FormatAddress(const void* address, HexCase hexCase);

}  // namespace Kavro
