// The calling conventions of the binary interface, named so that a host built with any
// compiler, or with another default convention, calls the module as it was built.
//
// KAVRO_CDECL: the exports and their pointer types. The caller removes the arguments.
// KAVRO_THISCALL: the interface slots, for callers that go through a plain table of
// function pointers; a C++ caller gets it from the compiler for every member function.
// Both matter only on 32-bit x86, where Windows compilers have several conventions;
// elsewhere the platform has one and the names stand for nothing.
#pragma once

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define KAVRO_CDECL __cdecl
#define KAVRO_THISCALL __thiscall
#else
#define KAVRO_CDECL
#define KAVRO_THISCALL
#endif
