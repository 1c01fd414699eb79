# The README's CI commands of hoardex-leaks, run as written in a folder of their own on
# the demo host's log as logs/app.log: the baseline of the run, then the comparison with
# it, which passes and writes its page.
# cmake -DSOURCE=<Hoardex sources> -DDEMO=<demo_host> -DLEAKS=<hoardex-leaks>
#       -DBINARY=<scratch folder> [-DEMULATOR=<Wine>] -P readme_leaks_ci.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../readme_snippet.cmake)

file(READ ${SOURCE}/README.md readme)
readme_snippet("${readme}" run hoardex-leaks-ci.sh commands)

file(REMOVE_RECURSE ${BINARY})
get_filename_component(demo_folder ${DEMO} DIRECTORY)
execute_process(COMMAND ${EMULATOR} ${DEMO} WORKING_DIRECTORY ${demo_folder}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "the demo host failed (${failed})")
endif()
file(MAKE_DIRECTORY ${BINARY}/logs ${BINARY}/bin)
file(COPY_FILE ${demo_folder}/demo.log ${BINARY}/logs/app.log)

# hoardex-leaks on the PATH, as the commands call it.
file(WRITE ${BINARY}/bin/hoardex-leaks "#!/bin/sh\nexec ${EMULATOR} '${LEAKS}' \"$@\"\n")
file(CHMOD ${BINARY}/bin/hoardex-leaks PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE ${BINARY}/hoardex-leaks-ci.sh "${commands}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${BINARY}/bin:$ENV{PATH} sh hoardex-leaks-ci.sh
                WORKING_DIRECTORY ${BINARY} RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the comparison with the baseline failed (${status}):\n${output}")
endif()
if(NOT output MATCHES "^Verdict: pass: no creator grew since the baseline\n")
  message(FATAL_ERROR "the comparison did not pass:\n${output}")
endif()
file(READ ${BINARY}/leaks-baseline.json baseline)
if(NOT baseline MATCHES "^{\n  \"schema_version\": .*\"tool\": \"hoardex-leaks\".*\"reports\": 1,")
  message(FATAL_ERROR "leaks-baseline.json does not hold the demo's leak report:\n${baseline}")
endif()
if(NOT EXISTS ${BINARY}/leaks.html)
  message(FATAL_ERROR "the comparison wrote no leaks.html")
endif()
