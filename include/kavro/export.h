// Marks a function that a module exports. On Windows the module's .def file fixes the
// names and ordinals of its exports, so the mark stands for nothing there; elsewhere a
// module shows nothing but what carries it.
#pragma once

#ifdef _WIN32
#define KAVRO_EXPORT
#else
#define KAVRO_EXPORT __attribute__((visibility("default")))
#endif
