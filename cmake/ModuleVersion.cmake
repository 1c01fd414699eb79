# kavro_version_module(<target> [FIXED_FILE_NAME] [DESCRIPTION <text>])
#
# Gives a shipped binary the project's version, set once in project(VERSION): a DLL's
# image version in the PE header and, with a DESCRIPTION, a VERSIONINFO resource (file and
# product version, descriptions, original file name; a DLL or an application as the
# target is) on Windows. Elsewhere a library gets its VERSION and SOVERSION (the major
# version: a host linked against 1.x runs with any later 1.y), unless its file keeps one
# name on every system (FIXED_FILE_NAME: Quorvel.dll, which is looked for by that name).
function(kavro_version_module target)
  cmake_parse_arguments(ARG "FIXED_FILE_NAME" "DESCRIPTION" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" AND (WIN32 OR NOT ARG_FIXED_FILE_NAME))
    # On Windows the image version only; an executable has none, as VERSION would rename
    # it.
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
  if(WIN32 AND ARG_DESCRIPTION)
    set(KAVRO_FILE_DESCRIPTION ${ARG_DESCRIPTION})
    get_target_property(KAVRO_ORIGINAL_FILE_NAME ${target} OUTPUT_NAME)
    if(type STREQUAL "EXECUTABLE")
      set(KAVRO_FILE_TYPE VFT_APP)
      string(APPEND KAVRO_ORIGINAL_FILE_NAME ${CMAKE_EXECUTABLE_SUFFIX})
    else()
      set(KAVRO_FILE_TYPE VFT_DLL)
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  endif()
endfunction()
