# What find_package makes of requests for the installed SDK's package, and that a build
# tree offers none: each case is a small project configured against the prefix.
# cmake -DSDK=<install prefix> -DBUILD=<build folder> -DBINARY=<scratch folder>
#       -DWINDOWS=<0|1> -P package_requests.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${BINARY})

# configure(<name> <prefix> <find_package arguments> <result variable>): the output of
# configuring a project that asks for the package, and whether it configured.
function(configure name prefix request output_var status_var)
  set(source ${BINARY}/${name})
  file(WRITE ${source}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(${name} LANGUAGES NONE)
find_package(${request})
if(Hoardex_FOUND)
  message(STATUS \"found: TRUE\")
else()
  message(STATUS \"found: FALSE\")
endif()
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${source}/build
                          -DCMAKE_PREFIX_PATH=${prefix}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  set(${output_var} "${output}${errors}" PARENT_SCOPE)
  set(${status_var} ${status} PARENT_SCOPE)
endfunction()

set(all_components Hoardex Interface SampleFactory)
if(NOT WINDOWS)
  list(APPEND all_components Platform)
endif()
list(JOIN all_components " " all_components)
# name | request | found
set(cases
  "same_version|Hoardex 1.0 CONFIG|TRUE"
  "earlier_request|Hoardex 1 CONFIG|TRUE"
  "later_minor|Hoardex 1.1 CONFIG|FALSE"
  "next_major|Hoardex 2.0 CONFIG|FALSE"
  "every_component|Hoardex 1.0 CONFIG COMPONENTS ${all_components}|TRUE"
  "unknown_optional|Hoardex 1.0 CONFIG OPTIONAL_COMPONENTS NoSuchComponent|TRUE"
  "unknown_component|Hoardex 1.0 CONFIG COMPONENTS NoSuchComponent|FALSE")
if(WINDOWS)
  list(APPEND cases "platform_on_windows|Hoardex 1.0 CONFIG COMPONENTS Platform|FALSE")
endif()
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 request)
  list(GET case 2 expected)
  separate_arguments(request)
  configure(${name} ${SDK} "${request}" output status)
  if(status OR NOT output MATCHES "found: ${expected}\n")
    list(JOIN request " " request)
    message(SEND_ERROR "find_package(${request}) should give found ${expected}:\n${output}")
  endif()
endforeach()

configure(unknown_required ${SDK} "Hoardex;CONFIG;REQUIRED;COMPONENTS;NoSuchComponent"
          output status)
if(NOT status OR NOT output MATCHES "Hoardex has no component NoSuchComponent")
  message(SEND_ERROR "a required unknown component was accepted:\n${output}")
endif()

configure(build_tree ${BUILD} "Hoardex;CONFIG" output status)
if(status OR NOT output MATCHES "found: FALSE\n")
  message(SEND_ERROR "find_package finds a package in the build tree ${BUILD}:\n${output}")
endif()
