# kavro_version_module(<target> [DESCRIPTION <text>])
#
# Gives a shipped module the project's version, set once in project(VERSION): the image
# version in the PE header and, with a DESCRIPTION, a VERSIONINFO resource (file and
# product version, descriptions, original file name) on Windows; the library's VERSION
# and SOVERSION elsewhere (the major version: a host linked against 1.x runs with any
# later 1.y).
function(kavro_version_module target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  if(WIN32 AND ARG_DESCRIPTION)
    set(KAVRO_FILE_DESCRIPTION ${ARG_DESCRIPTION})
    get_target_property(KAVRO_ORIGINAL_FILE_NAME ${target} OUTPUT_NAME)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  endif()
endfunction()
