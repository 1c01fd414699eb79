# kavro_platform_host_headers(<target>)
#
# The POSIX platform layer's headers that a host includes, under kavroplatform/ as the
# installed SDK holds them: platform.h, the headers it includes (followed from file to
# file), and posix/extensions.h with the listeners a host registers for debugger output.
# Makes <target> an interface that gives a host of the build tree that folder, through
# one-line forwarders, and nothing else of ours; KAVRO_PLATFORM_HOST_HEADERS (a global
# property) lists the headers for the install.
function(kavro_platform_host_headers target)
  set(headers platform.h posix/extensions.h)
  set(pending ${headers})
  while(pending)
    list(POP_FRONT pending header)
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${header} includes REGEX "^#include \"")
    get_filename_component(folder ${header} DIRECTORY)
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(folder)
        set(included ${folder}/${included})
      endif()
      if(NOT included MATCHES "^windows/" AND NOT included IN_LIST headers)
        list(APPEND headers ${included})
        list(APPEND pending ${included})
      endif()
    endforeach()
  endwhile()
  set(root ${PROJECT_BINARY_DIR}/host-include)
  foreach(header IN LISTS headers)
    file(CONFIGURE OUTPUT ${root}/kavroplatform/${header}
         CONTENT "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n" @ONLY)
  endforeach()
  set_property(GLOBAL PROPERTY KAVRO_PLATFORM_HOST_HEADERS ${headers})
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${root})
  # Linked, without the platform folder on the host's include path.
  target_link_libraries(${target} INTERFACE $<LINK_ONLY:kavro_platform>)
endfunction()
