// KAVRO_EXPORT marks a function that a module exports. On Windows the module's .def
// file fixes the names and ordinals of its exports, so the mark is empty; elsewhere
// every symbol is hidden but the marked ones.
#pragma once

#ifdef _WIN32
#define KAVRO_EXPORT
#else
#define KAVRO_EXPORT __attribute__((visibility("default")))
#endif
