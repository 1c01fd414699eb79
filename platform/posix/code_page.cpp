#include <cstdlib>
#include <cwchar>

#include "windows_services.h"

// As on Windows, only a double-byte code page has lead bytes: a byte that begins a
// longer character of UTF-8 or of any other code page with more than two bytes to a
// character takes no trail byte along.
extern "C" BOOL WINAPI IsDBCSLeadByte(unsigned char byte) {
  if (MB_CUR_MAX != 2) return FALSE;
  std::mbstate_t state{};
  const char text = static_cast<char>(byte);
  // With a state of its own, mbrlen keeps nothing between calls and threads.
  const size_t length = std::mbrlen(&text, 1, &state);  // NOLINT(concurrency-mt-unsafe)
  return length == static_cast<size_t>(-2) ? TRUE : FALSE;
}
