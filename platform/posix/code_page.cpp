#include <cwchar>

#include "windows_services.h"

// A byte that the locale takes as the incomplete start of a character is a lead byte.
extern "C" BOOL WINAPI IsDBCSLeadByte(unsigned char byte) {
  std::mbstate_t state{};
  const char text = static_cast<char>(byte);
  // With a state of its own, mbrlen keeps nothing between calls and threads.
  const size_t length = std::mbrlen(&text, 1, &state);  // NOLINT(concurrency-mt-unsafe)
  return length == static_cast<size_t>(-2) ? TRUE : FALSE;
}
