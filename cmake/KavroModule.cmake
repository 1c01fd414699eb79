# kavro_add_module(<target> FILE_NAME <name> [POSIX_FILE_NAME <name>]
#                  SOURCES <files...> [EXTRA_EXPORTS <names...>] [LAYERS <targets...>])
#
# A component module, exporting the seven framework entries (ordinals 1-7, from
# module/exports.def.in) and any EXTRA_EXPORTS. Every object of the framework's layers
# and of the given LAYERS (static libraries built on the framework, such as the
# allocator) enters the module ahead of its own sources, in that order, so that the
# registry exists before any class registers. On POSIX the DLL entry comes last in the
# link, so that its process attach runs after every static initialiser of the module
# (see platform/posix/dll_entry.cpp).
set(KAVRO_FRAMEWORK_LAYERS kavro_context kavro_module_shell kavro_factory kavro_log)

function(kavro_add_module target)
  cmake_parse_arguments(ARG "" "FILE_NAME;POSIX_FILE_NAME" "SOURCES;EXTRA_EXPORTS;LAYERS"
                        ${ARGN})
  set(layer_objects)
  foreach(layer IN LISTS KAVRO_FRAMEWORK_LAYERS ARG_LAYERS)
    list(APPEND layer_objects $<TARGET_OBJECTS:${layer}>)
  endforeach()
  add_library(${target} SHARED ${layer_objects} ${ARG_SOURCES})
  # The layers' archives add nothing: their objects are in already.
  target_link_libraries(${target} PRIVATE kavro_component kavro_log ${ARG_LAYERS})
  if(NOT WIN32)
    target_link_libraries(${target} PRIVATE kavro_dll_entry)
  endif()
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
