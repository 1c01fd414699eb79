// The system services the framework uses, under their Windows names.
//
// On Windows this is <windows.h> and nothing more. Elsewhere posix/windows_services.h
// declares the same names with the same signatures and the Windows behaviour the
// framework relies on; platform/posix implements them in one shared library, so
// that their state (debugger-output listeners, loaded modules) is one per process.
//
// This is the only place that asks which system it is on.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Exports come from the module's .def file, which fixes their names and ordinals.
#define KAVRO_EXPORT
// The member calling convention of interface slots, for callers that go through a
// plain table of function pointers.
#define KAVRO_THISCALL __thiscall

#include <stdint.h>
#include <time.h>
// The local time of *time in *result; safe on any thread, unlike the C library's
// localtime, which shares one result. FALSE when the time cannot be converted.
inline BOOL KavroLocalTime(const time_t* time, struct tm* result) {
  return localtime_s(result, time) == 0 ? TRUE : FALSE;
}

// TRUE when file names that differ only in the case of their letters name one file, as
// they do on Windows.
inline BOOL KavroFileNamesIgnoreCase(void) { return TRUE; }

// A value that names the calling thread among the live threads of the process, never
// 0, and cheap enough to read at every lock entry.
inline uintptr_t KavroCurrentThreadToken() { return GetCurrentThreadId(); }
#else
#include "posix/current_thread.h"
#include "posix/file_names.h"
#include "posix/local_time.h"
#include "posix/windows_services.h"
#define KAVRO_EXPORT __attribute__((visibility("default")))
#define KAVRO_THISCALL
#endif
