# kavro_add_module(<target> FILE_NAME <name> [POSIX_FILE_NAME <name>]
#                  SOURCES <files...> [EXTRA_EXPORTS <names...>] [LIBRARIES <targets...>])
#
# A component module: the given sources plus the framework objects, exporting the seven
# framework entries (ordinals 1-7, from module/exports.def.in) and any EXTRA_EXPORTS.
# On POSIX the DLL entry comes last in the link, so that its process attach runs after
# every static initialiser of the module (see platform/posix/dll_entry.cpp).
function(kavro_add_module target)
  cmake_parse_arguments(ARG "" "FILE_NAME;POSIX_FILE_NAME" "SOURCES;EXTRA_EXPORTS;LIBRARIES"
                        ${ARGN})
  set(entry_source)
  if(NOT WIN32)
    # Objects of the target's own sources follow the framework objects, in source order.
    set(entry_source ${PROJECT_SOURCE_DIR}/platform/posix/dll_entry.cpp)
  endif()
  add_library(${target} SHARED $<TARGET_OBJECTS:kavro_framework> ${ARG_SOURCES}
                               ${entry_source})
  target_link_libraries(${target} PRIVATE kavro_framework_interface ${ARG_LIBRARIES})
  set(file_name ${ARG_FILE_NAME})
  if(NOT WIN32 AND ARG_POSIX_FILE_NAME)
    set(file_name ${ARG_POSIX_FILE_NAME})
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${file_name})
  if(WIN32)
    set(KAVRO_MODULE_FILE ${file_name})
    set(KAVRO_EXTRA_EXPORTS "")
    foreach(name IN LISTS ARG_EXTRA_EXPORTS)
      string(APPEND KAVRO_EXTRA_EXPORTS "  ${name}\n")
    endforeach()
    configure_file(${PROJECT_SOURCE_DIR}/module/exports.def.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.def @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  else()
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
