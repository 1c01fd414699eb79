// The system services the framework uses, under their Windows names.
//
// On Windows this is <windows.h>, with the framework's few helpers of its own in
// windows/. Elsewhere posix/windows_services.h declares the same names with the same
// signatures and the Windows behaviour the framework relies on; platform/posix
// implements them in one shared library, so that their state (debugger-output
// listeners, loaded modules) is one per process.
//
// This is the only place that chooses the system's services.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "windows/current_thread.h"
#include "windows/file_names.h"
#include "windows/local_time.h"
#include "windows/module_identity.h"
#include "windows/module_path.h"
#include "windows/prefetch.h"
#include "windows/sleeping_wait.h"
#else
#include "posix/current_thread.h"
#include "posix/file_names.h"
#include "posix/local_time.h"
#include "posix/module_identity.h"
#include "posix/module_path.h"
#include "posix/sleeping_wait.h"
#include "posix/windows_services.h"
#endif
