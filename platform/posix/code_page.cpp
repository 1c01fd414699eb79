#include <cwchar>

#include "windows_services.h"

// A byte that the locale takes as the incomplete start of a character is a lead byte.
extern "C" BOOL WINAPI IsDBCSLeadByte(unsigned char byte) {
  std::mbstate_t state{};
  const char text = static_cast<char>(byte);
  return std::mbrlen(&text, 1, &state) == static_cast<size_t>(-2) ? TRUE : FALSE;
}
