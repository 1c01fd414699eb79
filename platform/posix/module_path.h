// The path of a loaded module as the framework may use it, under the framework's name.
#pragma once

#include "windows_services.h"

// The module's full path (null: the executable) in Windows form, with its terminator,
// and its length; 0 when it has none (GetModuleFileNameA refuses a path whose names
// hold a backslash) or it does not fit in size - 1 characters.
inline DWORD KavroGetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const DWORD length = GetModuleFileNameA(module, buffer, size);
  if (length == 0 || length >= size) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[length] = '\0';
  return length;
}
