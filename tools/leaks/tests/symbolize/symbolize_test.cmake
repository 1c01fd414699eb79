# Runs the leaking host, then hoardex-leaks --symbolize on its log, and checks that the
# two leak sites are named by function and source line.
#   cmake -DHOST=<exe> -DTOOL=<exe> [-DEMULATOR=<launcher>] -DSYMBOLIZER=<program>
#         -DSOURCES=<this folder> -P symbolize_test.cmake
execute_process(COMMAND ${EMULATOR} ${HOST} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the leaking host failed (${status}): ${err}")
endif()
get_filename_component(folder ${HOST} DIRECTORY)
execute_process(COMMAND ${EMULATOR} ${TOOL} --symbolize --symbolizer ${SYMBOLIZER} leaks.log
                WORKING_DIRECTORY ${folder}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, expected 1\nout:\n${out}\nerr:\n${err}")
endif()
foreach(site a b)
  string(TOUPPER ${site} upper)
  file(STRINGS ${SOURCES}/leak_site_${site}.cpp lines)
  set(line 0)
  foreach(text IN LISTS lines)
    math(EXPR line "${line} + 1")
    if(text MATCHES "// leak site ${upper}$")
      break()
    endif()
  endforeach()
  if(NOT out MATCHES "LeakFromSite${upper}[^\n]*leak_site_${site}\\.cpp:${line}[^0-9]")
    message(FATAL_ERROR "site ${upper} (leak_site_${site}.cpp:${line}) is not named:\n${out}\nerr:\n${err}")
  endif()
endforeach()
