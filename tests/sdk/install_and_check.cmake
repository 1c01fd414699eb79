# Installs a build into a fresh prefix and checks the SDK's layout: every file a host
# needs, each once; each shipped binary without debug information but linked to its
# debug file, whose file names are those of the sources' package, never a folder of the
# build machine; on Windows, binaries that import only system DLLs and ask for Windows 8
# at least (the oldest that guarantees SSE2); on Linux no library that names a folder
# other than its own to load from, and a pkg-config file that gives the version, the
# installed folders and the run-time path to them.
# cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DPREFIX=<prefix>
#       -DVERSION=<version> -DWINDOWS=<0|1> -DOBJDUMP=<objdump> -DREADELF=<readelf>
#       [-DPKG_CONFIG=<pkg-config>] -P install_and_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/binary_checks.cmake)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install ${BUILD} failed")
endif()

# Each file once: a second copy over the first would hide a duplicate.
file(STRINGS ${BUILD}/install_manifest.txt manifest)
set(unique ${manifest})
list(REMOVE_DUPLICATES unique)
if(NOT unique STREQUAL manifest)
  message(FATAL_ERROR "files installed more than once:\n  ${manifest}")
endif()

set(common include/kavro/calling_convention.h include/kavro/component.h
    include/kavro/export.h include/kavro/exports.h include/kavro/factory.h
    include/kavro/hoardex.h include/kavro/hoardex_diagnostics.h include/kavro/version.h
    include/kavro/windows_types.h
    lib/cmake/Hoardex/HoardexConfig.cmake lib/cmake/Hoardex/HoardexConfigVersion.cmake
    share/doc/hoardex/README.md share/doc/hoardex/LICENSE share/doc/hoardex/CHANGELOG.md
    share/doc/hoardex/Kavro.ini share/doc/hoardex/sample-factory.md
    share/doc/hoardex/docs/formats.md share/doc/hoardex/docs/performance.md
    share/doc/hoardex/docs/reliability.md share/doc/hoardex/docs/security.md)
if(WINDOWS)
  set(shipped bin/Hoardex.dll bin/Quorvel.dll bin/hoardex-leaks.exe)
  set(expected ${common} ${shipped} bin/Hoardex.dll.debug bin/Quorvel.dll.debug
      bin/hoardex-leaks.exe.debug
      lib/libhoardex.dll.a lib/Hoardex.lib lib/Hoardex.def)
else()
  set(shipped lib/libhoardex.so.1.0.0 lib/libkavroplatform.so.1.0.0 lib/Quorvel.dll
      bin/hoardex-leaks)
  set(expected ${common} ${shipped} bin/hoardex-leaks.debug lib/libhoardex.so.1.0.0.debug
      lib/libkavroplatform.so.1.0.0.debug lib/Quorvel.dll.debug lib/libhoardex.so.1
      lib/libhoardex.so lib/libkavroplatform.so.1 lib/libkavroplatform.so
      lib/pkgconfig/hoardex.pc include/kavroplatform/platform.h include/kavroplatform/module_identity.h
      include/kavroplatform/posix/extensions.h include/kavroplatform/posix/windows_services.h)
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
# The other platform headers are those platform.h includes; the hosts that compile
# against the SDK show that none is missing.
set(checked ${installed})
foreach(file IN LISTS installed)
  if(file MATCHES "^include/kavroplatform/posix/" AND NOT file IN_LIST expected)
    list(REMOVE_ITEM checked ${file})
  endif()
endforeach()
list(SORT installed)
list(SORT checked)
list(SORT expected)
if(NOT checked STREQUAL expected)
  message(FATAL_ERROR "installed:\n  ${checked}\nexpected:\n  ${expected}")
endif()

foreach(binary IN LISTS shipped)
  execute_process(COMMAND ${OBJDUMP} -h ${PREFIX}/${binary} OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.debug_info" OR NOT sections MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "${binary} keeps its debug information or has no link to it")
  endif()
  execute_process(COMMAND ${OBJDUMP} -h ${PREFIX}/${binary}.debug OUTPUT_VARIABLE sections)
  if(NOT sections MATCHES "\\.debug_info")
    message(FATAL_ERROR "${binary}.debug holds no debug information")
  endif()
  file(READ ${PREFIX}/${binary}.debug debug_file HEX)
  foreach(folder IN ITEMS ${SOURCE} ${BUILD})
    string(HEX "${folder}" folder_hex)
    string(FIND "${debug_file}" "${folder_hex}" found)
    if(NOT found EQUAL -1)
      message(FATAL_ERROR "${binary}.debug names the build machine's folder ${folder}")
    endif()
  endforeach()
  if(WINDOWS)
    kavro_check_windows_binary(${OBJDUMP} ${PREFIX}/${binary})
  else()
    kavro_check_run_path(${READELF} ${PREFIX}/${binary})
  endif()
endforeach()
if(NOT WINDOWS)
  file(REAL_PATH ${PREFIX} prefix)
  set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig ${PKG_CONFIG})
  execute_process(COMMAND ${env} --modversion hoardex OUTPUT_VARIABLE version
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${env} --cflags --libs hoardex OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "${prefix}/lib/pkgconfig/../.." "<prefix>" flags "${flags}")
  set(wanted "-I<prefix>/include -L<prefix>/lib -Wl,-rpath,<prefix>/lib -lhoardex -lkavroplatform")
  if(NOT version STREQUAL VERSION OR NOT flags STREQUAL wanted)
    message(FATAL_ERROR "pkg-config gives ${version}: ${flags}\nexpected ${VERSION}: ${wanted}")
  endif()
endif()

list(JOIN installed "\n  " listing)
message(STATUS "SDK installed in ${PREFIX}:\n  ${listing}")
