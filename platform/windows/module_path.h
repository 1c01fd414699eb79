// The path of a loaded module as the framework may use it, under the framework's name.
#pragma once

#include <windows.h>

// The module's full path (null: the executable) in the process's ANSI code page, with
// its terminator, and its length; 0 when there is no exact such text. The system's ANSI
// call replaces a character the code page lacks by a look-alike (U+FF3C, the fullwidth
// backslash, becomes a backslash), which would name another folder: so the path is
// taken in its wide form and converted without best-fit characters, and a path that
// needs the default character, does not fit in size - 1 characters, or is longer than a
// path may be, yields 0.
inline DWORD KavroGetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  WCHAR wide[MAX_PATH + 1] = {};
  const DWORD wideLength = GetModuleFileNameW(module, wide, MAX_PATH + 1);
  if (wideLength == 0 || wideLength > MAX_PATH) return 0;
  // A UTF-8 code page holds every character, and takes neither flag nor default.
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL usedDefault = FALSE;
  const int length =
      WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide,
                          static_cast<int>(wideLength), buffer, static_cast<int>(size - 1), nullptr,
                          utf8 ? nullptr : &usedDefault);
  if (length <= 0 || usedDefault != FALSE) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}
