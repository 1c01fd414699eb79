// Local time on Windows: the thread-safe conversion under the framework's name.
#pragma once

#include <time.h>
#include <windows.h>

// The local time of *time in *result; safe on any thread, unlike the C library's
// localtime, which shares one result. FALSE when the time cannot be converted.
inline BOOL KavroLocalTime(const time_t* time, struct tm* result) {
  return localtime_s(result, time) == 0 ? TRUE : FALSE;
}
