# The README's host snippets, taken from its text and built and run as a host author
# would: main.cpp with the CMakeLists.txt against the installed SDK (find_package), the
# same with the add_subdirectory line in place of find_package and the sources in
# hoardex/, on Windows the hand-written mingw-w64 link lines, and on Linux the
# pkg-config commands. A snippet is the fenced block after a
# marker line: <!-- file: NAME --> (a file of the host), <!-- add_subdirectory: NAME -->
# (the line that replaces find_package in NAME), <!-- run: NAME --> (commands). On
# Linux the pkg-config host is also linked against a copy of the SDK that then moves,
# and runs only with LD_LIBRARY_PATH naming its new place, as the README says.
# cmake -DSOURCE=<Hoardex sources> -DSDK=<install prefix> -DBINARY=<scratch folder>
#       -DWINDOWS=<0|1> [-DTOOLCHAIN=<the host's toolchain file>] [-DEMULATOR=<Wine>]
#       -P readme_hosts.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  cmake_parse_arguments(ARG "" "IN" "" ${ARGN})
  execute_process(COMMAND ${ARG_UNPARSED_ARGUMENTS} WORKING_DIRECTORY ${ARG_IN}
                  RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARG_UNPARSED_ARGUMENTS " " command)
    message(FATAL_ERROR "failed (${failed}): ${command}")
  endif()
endfunction()

file(READ ${SOURCE}/README.md readme)
include(${CMAKE_CURRENT_LIST_DIR}/../readme_snippet.cmake)

readme_snippet("${readme}" file main.cpp main)
readme_snippet("${readme}" file CMakeLists.txt lists)
readme_snippet("${readme}" add_subdirectory CMakeLists.txt subdirectory_line)
string(STRIP "${subdirectory_line}" subdirectory_line)
string(REGEX MATCH "\nfind_package\\(Hoardex[^\n]*" find_line "${lists}")
if(NOT find_line)
  message(FATAL_ERROR "the README's CMakeLists.txt has no find_package(Hoardex ...) line")
endif()
string(REPLACE "${find_line}" "\n${subdirectory_line}" subdirectory_lists "${lists}")

set(options -G Ninja -DCMAKE_BUILD_TYPE=Release)
if(TOOLCHAIN)
  list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
if(WINDOWS)
  set(suffix .exe)
endif()
file(REMOVE_RECURSE ${BINARY})

# find_package against the SDK.
set(host ${BINARY}/find_package)
file(WRITE ${host}/main.cpp "${main}")
file(WRITE ${host}/CMakeLists.txt "${lists}")
run(${CMAKE_COMMAND} -S ${host} -B ${host}/build ${options} -DCMAKE_PREFIX_PATH=${SDK} IN ${host})
run(${CMAKE_COMMAND} --build ${host}/build IN ${host})
run(${EMULATOR} ${host}/build/my_host${suffix} IN ${host}/build)

# add_subdirectory, the sources in hoardex/.
set(host ${BINARY}/add_subdirectory)
file(WRITE ${host}/main.cpp "${main}")
file(WRITE ${host}/CMakeLists.txt "${subdirectory_lists}")
file(CREATE_LINK ${SOURCE} ${host}/hoardex SYMBOLIC)
run(${CMAKE_COMMAND} -S ${host} -B ${host}/build ${options} IN ${host})
run(${CMAKE_COMMAND} --build ${host}/build IN ${host})
run(${EMULATOR} ${host}/build/my_host${suffix} IN ${host}/build)

if(WINDOWS)
  # The hand-written link lines, each in a folder of its own with main.cpp, run as they
  # stand with HOARDEX_SDK naming the SDK. The host carries its C++ runtime (it imports
  # Hoardex.dll and system DLLs only) and runs beside the two modules.
  include(${CMAKE_CURRENT_LIST_DIR}/binary_checks.cmake)
  foreach(snippet IN ITEMS mingw-link.sh mingw-link-static.sh)
    readme_snippet("${readme}" run ${snippet} commands)
    set(host ${BINARY}/${snippet})
    file(WRITE ${host}/main.cpp "${main}")
    file(WRITE ${host}/${snippet} "${commands}")
    run(${CMAKE_COMMAND} -E env HOARDEX_SDK=${SDK} sh -e ${snippet} IN ${host})
    kavro_check_windows_imports(${OBJDUMP} ${host}/my_host.exe headers hoardex.dll)
    file(COPY ${SDK}/bin/Hoardex.dll ${SDK}/bin/Quorvel.dll DESTINATION ${host})
    run(${EMULATOR} ${host}/my_host.exe IN ${host})
  endforeach()
else()
  # pkg-config, the commands run in the host's folder as they stand.
  readme_snippet("${readme}" run pkg-config.sh commands)
  set(host ${BINARY}/pkg-config)
  file(WRITE ${host}/main.cpp "${main}")
  file(WRITE ${host}/pkg-config.sh "${commands}")
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${SDK}/lib/pkgconfig sh -e pkg-config.sh
      IN ${host})

  # Linked against a copy of the SDK that then moves: the host starts again only with
  # LD_LIBRARY_PATH naming the SDK's new lib/.
  set(host ${BINARY}/pkg-config-moved)
  file(COPY ${SDK}/ DESTINATION ${BINARY}/sdk-copy)
  file(WRITE ${host}/main.cpp "${main}")
  file(WRITE ${host}/pkg-config.sh "${commands}")
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${BINARY}/sdk-copy/lib/pkgconfig
      sh -e pkg-config.sh IN ${host})
  file(RENAME ${BINARY}/sdk-copy ${BINARY}/sdk-moved)
  execute_process(COMMAND ${host}/my_host WORKING_DIRECTORY ${host} RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    message(FATAL_ERROR "the host started without the SDK it was linked against")
  endif()
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${BINARY}/sdk-moved/lib ${host}/my_host
      IN ${host})
endif()
