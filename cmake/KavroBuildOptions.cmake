# What every binary of this project needs, whichever toolchain file builds it: ours
# (cmake/mingw-i686.cmake), or a host's own when the host adds this project with
# add_subdirectory. Set for this folder and those below it, so that it lands on our
# targets and on nothing of the host's.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(KAVRO_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
  # GCC marks some library inline variables unique, and glibc never unloads a module
  # holding such a symbol; modules must go away at FreeLibrary as they do on Windows.
  add_compile_options(-fno-gnu-unique)
endif()

# Frame pointers stay, so that a walk of the stack by frame pointers (the system's
# RtlCaptureStackBackTrace on 32-bit Windows, the platform layer's on POSIX) passes
# through the module's frames and the tests' and samples' own.
add_compile_options(-fno-omit-frame-pointer)
# Every binary carries its identity, which the allocator's stacks name its modules by: a
# GNU build-id note, and in a PE the CodeView record the linker makes of it.
add_link_options(LINKER:--build-id)

# The debug files and __FILE__ name the sources as hoardex-<version>/<path>, not by the
# folders they were built in (gdb: set substitute-path hoardex-1.0.0 <sources>). The
# build folder's own files come last, as its mapping must win where it lies inside the
# sources.
set(KAVRO_SOURCE_PREFIX hoardex-${PROJECT_VERSION})
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=${KAVRO_SOURCE_PREFIX}
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=${KAVRO_SOURCE_PREFIX}/build)
if(NOT CMAKE_BINARY_DIR STREQUAL PROJECT_BINARY_DIR)
  # Compilers run in the top of a host's build, which the debug files record too.
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=${KAVRO_SOURCE_PREFIX}/host-build)
endif()

if(WIN32 AND NOT MSVC)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # SSE2, as every Windows since 8 requires and as Microsoft's compiler assumes for x86
    # by default (the cache prefetch needs it); floating point stays on the x87 unit, as
    # the mingw runtime's own does.
    add_compile_options(-msse2)
  endif()
  # The C++ runtime, libgcc and winpthread linked into each module and program, so that
  # they need nothing beyond the system DLLs; a host never ships ours.
  add_link_options(-static)
  # Windows 8 (6.2) at least: the oldest Windows that guarantees SSE2.
  add_link_options(LINKER:--major-subsystem-version,6,--minor-subsystem-version,2
                   LINKER:--major-os-version,6,--minor-os-version,2)
endif()
