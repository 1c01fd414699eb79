/*
 * Turns printf-style arguments into one debugger string, and addresses into text returned by
 * value, so calls share no buffer.
 */
#include "debug_message.h"

#include <cstdarg>
#include <cstdio>

#include "platform.h"

namespace Kavro {

void OutputDebugMessage(const char* format, ...) {
  char message[kDebugMessageSize];
  va_list arguments;
  va_start(arguments, format);
  // A negative result means formatting failed and the buffer may lack a terminator, so an empty
  // string is sent.
  if (std::vsnprintf(message, sizeof message, format, arguments) < 0) message[0] = '\0';
  va_end(arguments);
  OutputDebugStringA(message);
}

AddressText FormatAddress(const void* address, HexCase hexCase) {
  static const char kLowerDigits[] = "0123456789abcdef";
  static const char kUpperDigits[] = "0123456789ABCDEF";
  const char* digits = hexCase == HexCase::kLower ? kLowerDigits : kUpperDigits;
  AddressText text;
  constexpr int kCount = 2 * sizeof(void*);
  uintptr_t value = reinterpret_cast<uintptr_t>(address);
  // Filled from the right, lowest four bits first: 0x1A2B stores b, 2, a, 1, then zeros to the
  // front.
  for (int i = kCount - 1; i >= 0; --i) {
    text.digits[i] = digits[value & 0xF];
    value >>= 4;
  }
  text.digits[kCount] = '\0';
  return text;
}

}  // namespace Kavro
