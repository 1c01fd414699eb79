// The cache prefetch hint on 32-bit x86, where the system headers define
// PreFetchCacheLine and PF_TEMPORAL_LEVEL_1 as nothing. The instruction (SSE) is one
// that every supported Windows requires; both Microsoft's compiler and mingw-w64
// provide it as _mm_prefetch.
#pragma once

#include <windows.h>

#if defined(_M_IX86) || defined(__i386__)
#include <xmmintrin.h>

// GCC's _mm_prefetch expands to nothing unless SSE is enabled: fail the build rather
// than ship a hint that silently went away.
#if defined(__GNUC__) && !defined(__SSE__)
#error "32-bit x86 builds need SSE enabled (-msse2) for the cache prefetch"
#endif

#undef PreFetchCacheLine
#undef PF_TEMPORAL_LEVEL_1
#define PF_TEMPORAL_LEVEL_1 _MM_HINT_T0
#define PreFetchCacheLine(level, address) \
  _mm_prefetch(static_cast<const char*>(static_cast<const void*>(address)), (level))
#endif
