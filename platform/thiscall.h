// KAVRO_THISCALL: the member calling convention of interface slots, for callers that
// go through a plain table of function pointers. Only 32-bit Windows names one.
#pragma once

#ifdef _WIN32
#define KAVRO_THISCALL __thiscall
#else
#define KAVRO_THISCALL
#endif
