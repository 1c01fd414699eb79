# The host of tests/host_project, configured and built as its author would, with its own
# toolchain file on Windows, then run: both of its hosts (load-time and run-time
# linking). With SDK it finds the installed SDK (find_package); without, it builds
# Hoardex as part of itself (add_subdirectory), and then its `all` must build the
# module and what it uses and none of our tests, samples or tools, our sources without
# -Werror; its install must copy nothing of ours; and the modules it built must import
# only system DLLs (Windows) or load from beside themselves (Linux).
# cmake -DSOURCE=<Hoardex sources> -DBINARY=<build folder> -DWINDOWS=<0|1> [-DSDK=<prefix>]
#       [-DTOOLCHAIN=<the host's toolchain file>] [-DEMULATOR=<Wine launcher>]
#       -DOBJDUMP=<objdump> -DREADELF=<readelf> -P host_project.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/binary_checks.cmake)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${failed}): ${command}")
  endif()
endfunction()

file(REMOVE_RECURSE ${BINARY})
if(SDK)
  set(options -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${SDK})
else()
  set(options -DCMAKE_BUILD_TYPE=Release -DHOARDEX_SOURCE_DIR=${SOURCE})
endif()
if(TOOLCHAIN)
  list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE}/tests/host_project -B ${BINARY} -G Ninja ${options})
run(${CMAKE_COMMAND} --build ${BINARY})
if(WINDOWS)
  set(suffix .exe)
endif()
if(SDK)
  run(${EMULATOR} ${BINARY}/hoardex_host${suffix})
  run(${EMULATOR} ${BINARY}/runtime_host${suffix})
  return()
endif()

file(GLOB_RECURSE built LIST_DIRECTORIES false RELATIVE ${BINARY} ${BINARY}/*)
foreach(file IN LISTS built)
  if(file MATCHES "(^|/)(demo_host|hoardex-leaks|[a-z_]+_tests)(\\.exe)?$")
    message(FATAL_ERROR "the host's build made ${file}")
  endif()
endforeach()
file(STRINGS ${BINARY}/build.ninja werror REGEX "-Werror")
if(werror)
  message(FATAL_ERROR "our sources build with -Werror in the host's build")
endif()

if(WINDOWS)
  kavro_check_windows_binary(${OBJDUMP} ${BINARY}/hoardex/bin/Hoardex.dll)
  kavro_check_windows_binary(${OBJDUMP} ${BINARY}/hoardex/bin/sample/Quorvel.dll)
else()
  foreach(library IN ITEMS libhoardex.so.1 libkavroplatform.so.1 sample/Quorvel.dll)
    kavro_check_run_path(${READELF} ${BINARY}/hoardex/bin/${library})
  endforeach()
endif()

run(${EMULATOR} ${BINARY}/hoardex_host${suffix})
run(${EMULATOR} ${BINARY}/runtime_host${suffix})

set(prefix ${BINARY}/installed)
run(${CMAKE_COMMAND} --install ${BINARY} --prefix ${prefix})
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${prefix}/*)
if(installed)
  message(FATAL_ERROR "the host's install copied in:\n  ${installed}")
endif()
