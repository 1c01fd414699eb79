# Release builds are what ships: optimised, with their debug information compiled in and
# then moved out of each shipped binary into <file>.debug beside it. The binary keeps a
# link to that file (.gnu_debuglink), which debuggers follow. Debug builds keep theirs
# inside, for development.
add_compile_options($<$<CONFIG:Release>:-g>)

# kavro_split_debug_info(<target>...)
function(kavro_split_debug_info)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    set(binary $<TARGET_FILE:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${binary}.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded
              --add-gnu-debuglink=${binary}.debug ${binary}
      VERBATIM)
  endforeach()
endfunction()
