# The README's CI commands of hoardex-leaks, as written, across rebuilds of a host whose
# runs append to logs/app.log: the first command on the run of build 1, the baseline;
# then the second on the last run, after build 2 (a rebuild that moved the code and adds
# no leak), which passes, and after build 3 (one leak more), which fails naming its site.
# cmake -DSOURCE=<Hoardex sources> -DLEAKS=<hoardex-leaks> -DHOSTS=<folder of build1/ ...>
#       -DHOST_FILE=<the host's file name> -DHOARDEX=<module> -DFACTORY=<Quorvel.dll>
#       -DBINARY=<scratch folder> [-DEMULATOR=<Wine>] [-DSEARCH_PATH=<Wine's program path>]
#       -P readme_ci_across_rebuilds.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/tests/readme_snippet.cmake)

file(READ ${SOURCE}/README.md readme)
readme_snippet("${readme}" run hoardex-leaks-ci.sh commands)
# The first command makes the baseline; the rest is the job's comparison.
string(FIND "${commands}" "\n" first_end)
string(SUBSTRING "${commands}" 0 ${first_end} baseline_command)
string(SUBSTRING "${commands}" ${first_end} -1 compare_command)

file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${BINARY}/logs ${BINARY}/bin)
file(COPY ${HOARDEX} ${FACTORY} DESTINATION ${BINARY})
get_filename_component(factory_name ${FACTORY} NAME)
if(NOT factory_name STREQUAL "Quorvel.dll")
  file(RENAME ${BINARY}/${factory_name} ${BINARY}/Quorvel.dll)
endif()
# hoardex-leaks on the PATH, as the commands call it.
set(environment "")
if(SEARCH_PATH)
  set(environment "WINEPATH='${SEARCH_PATH}' ")
endif()
file(WRITE ${BINARY}/bin/hoardex-leaks
     "#!/bin/sh\n${environment}exec ${EMULATOR} '${LEAKS}' \"$@\"\n")
file(CHMOD ${BINARY}/bin/hoardex-leaks PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Puts build `build` of the host in place of the one before, and runs it.
function(run_build build)
  # Copied whatever the files' times: the builds may share theirs.
  foreach(file ${HOST_FILE} ${HOST_FILE}.debug)
    if(EXISTS ${HOSTS}/build${build}/${file})
      file(COPY_FILE ${HOSTS}/build${build}/${file} ${BINARY}/${file})
    endif()
  endforeach()
  execute_process(COMMAND ${EMULATOR} ${BINARY}/${HOST_FILE} WORKING_DIRECTORY ${BINARY}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "build ${build} of the host failed (${failed}): ${error}")
  endif()
endfunction()

# Runs `command` as the job does; sets out to what it printed. Fails unless its status
# is `expected`.
function(run_job name command expected)
  file(WRITE ${BINARY}/${name}.sh "${command}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${BINARY}/bin:$ENV{PATH} sh ${name}.sh
                  WORKING_DIRECTORY ${BINARY} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE error)
  string(REPLACE "\r\n" "\n" output "${output}")
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "${name}: status ${status}, expected ${expected}:\n${output}\n${error}")
  endif()
  set(out "${output}" PARENT_SCOPE)
endfunction()

# The line of a source of build `build` that holds `marker`.
function(line_of build marker variable)
  file(STRINGS ${HOSTS}/build${build}/app_host.cpp lines)
  set(line 0)
  foreach(text IN LISTS lines)
    math(EXPR line "${line} + 1")
    string(FIND "${text}" "${marker}" found)
    if(NOT found EQUAL -1)
      set(${variable} ${line} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no line of build ${build} holds ${marker}")
endfunction()

run_build(1)
# The run you accept holds a leak: the baseline's status is 1.
run_job(baseline "${baseline_command}" 1)
file(READ ${BINARY}/leaks-baseline.json baseline)
line_of(1 "// the leak of every build" line)
if(NOT baseline MATCHES "\"leak_keys\": \\[{\"creator\": \"0x0000c001\", \"site\": \"[^\"]*LoadSettings[^\"]* at [^\"]*build1/app_host\\.cpp:${line}\", \"size\": 48, \"blocks\": 1}\\]")
  message(FATAL_ERROR "the baseline does not key its leak by its site:\n${baseline}")
endif()

run_build(2)
run_job(rebuilt "${compare_command}" 0)
if(NOT out MATCHES "^Verdict: pass: no creator grew since the baseline\n")
  message(FATAL_ERROR "the rebuild without a new leak does not pass:\n${out}")
endif()

run_build(3)
run_job(leaking "${compare_command}" 1)
line_of(3 "// the leak build 3 adds" line)
# The file as the debug information names it: the build's own prefix maps may shorten it.
set(site_pattern "[^\n<>;,]*build3/app_host\\.cpp:${line}")
set(verdict "^Verdict: FAIL: 1 creator grew since the baseline; 1 leak site grew since the baseline: [^\n,;]*FillCache[^\n,;]* at ${site_pattern}\n")
if(NOT out MATCHES "${verdict}")
  message(FATAL_ERROR "the new leak does not fail the comparison by its one site:\n${out}")
endif()
file(READ ${BINARY}/leaks.html page)
if(NOT page MATCHES "<ul class=\"fail\">\n<li>1 creator grew since the baseline</li>\n<li>1 leak site grew since the baseline: [^<]*FillCache[^<]* at ${site_pattern}</li>\n</ul>")
  message(FATAL_ERROR "the page does not give the verdict's reasons:\n${page}")
endif()
if(NOT page MATCHES "<tr class=\"added\"><td>0x0000c001</td><td>[^<]*FillCache[^<]* at ${site_pattern}</td><td>48</td><td>0</td><td>1</td><td>\\+1</td></tr>")
  message(FATAL_ERROR "the page does not show the site that grew:\n${page}")
endif()
