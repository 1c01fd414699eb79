# The line of `file` (in the folder SOURCES) that ends with the comment `marker`, in
# `var`: the end-to-end tests find the lines they expect by their comments.
function(source_line file marker var)
  file(STRINGS ${SOURCES}/${file} lines)
  set(line 0)
  foreach(text IN LISTS lines)
    math(EXPR line "${line} + 1")
    if(text MATCHES "// ${marker}$")
      set(${var} ${line} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no line of ${file} ends with // ${marker}")
endfunction()
