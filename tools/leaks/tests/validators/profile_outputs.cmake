# The heap profile's outputs as their users' tools read them: hoardex-leaks (under the
# emulator, for a cross build) writes the page and the folded stacks of LOG, then
#   CHECK=svg:      each <svg> of the page is read by an XML parser (xmllint);
#   CHECK=folded:   the folded stacks, by each measure, are read back by stackvis, a reader
#                   of the collapsed-stack format, which must find every line well formed
#                   and give back the same stacks and counts;
#   CHECK=rendered: the page is rendered by headless Chromium (render-page.js), which
#                   checks that the flame graph and the charts are drawn in their boxes and
#                   are not blank; the screenshots stay in OUTPUT. The same page with its
#                   drawings hidden must fail that check.
#   cmake -DCHECK=<svg|folded|rendered> -DTOOL=<exe> [-DEMULATOR=<launcher>] -DLOG=<log>
#         -DOUTPUT=<folder> -DVALIDATORS=<the installed folder> -DNODE=<node>
#         -DXMLLINT=<xmllint> [-DCHROMIUM=<browser>] -P profile_outputs.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
set(page ${OUTPUT}/profile.html)

# Runs the tool on LOG with `ARGN`; the leak report in it fails the run, as it should.
function(run_tool)
  execute_process(COMMAND ${EMULATOR} ${TOOL} --no-symbolize ${ARGN} ${LOG}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err STREQUAL "")
    message(FATAL_ERROR "exit status ${status}, expected 1\nout:\n${out}\nerr:\n${err}")
  endif()
endfunction()

if(CHECK STREQUAL "svg")
  run_tool(--html ${page})
  file(READ ${page} html)
  set(count 0)
  while(TRUE)
    string(FIND "${html}" "<svg " start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${html}" ${start} -1 html)
    string(FIND "${html}" "</svg>" end)
    if(end EQUAL -1)
      message(FATAL_ERROR "an <svg> of ${page} is not closed")
    endif()
    math(EXPR end "${end} + 6")
    string(SUBSTRING "${html}" 0 ${end} svg)
    string(SUBSTRING "${html}" ${end} -1 html)
    math(EXPR count "${count} + 1")
    set(file ${OUTPUT}/drawing-${count}.svg)
    file(WRITE ${file} "${svg}")
    execute_process(COMMAND ${XMLLINT} --noout ${file} RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${file} is no well-formed XML (${status}):\n${err}")
    endif()
  endwhile()
  # The leak chart, the flame graph and a chart per creator of the log.
  if(count LESS 4)
    message(FATAL_ERROR "${count} drawings in ${page}, expected at least 4")
  endif()
  # The parser itself refuses a drawing that is not well formed.
  file(WRITE ${OUTPUT}/broken.svg "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>a < b</title></g></svg>")
  execute_process(COMMAND ${XMLLINT} --noout ${OUTPUT}/broken.svg RESULT_VARIABLE status
                  ERROR_QUIET)
  if(status EQUAL 0)
    message(FATAL_ERROR "xmllint takes a drawing that is not well formed")
  endif()
elseif(CHECK STREQUAL "folded")
  set(stackvis ${VALIDATORS}/node_modules/stackvis/cmd/stackvis)
  foreach(measure peak allocated allocations)
    set(folded ${OUTPUT}/${measure}.folded)
    run_tool(--folded ${folded} --folded-by ${measure})
    file(READ ${folded} ours)
    execute_process(COMMAND ${NODE} ${stackvis} collapsed collapsed INPUT_FILE ${folded}
                    RESULT_VARIABLE status OUTPUT_VARIABLE theirs ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "stackvis does not read ${folded} (${status}):\n${err}\n${ours}")
    endif()
    # The same stacks and counts, whatever the order: the last line ends without a newline.
    string(REGEX REPLACE "\n$" "" ours "${ours}")
    string(REGEX REPLACE "\n$" "" theirs "${theirs}")
    string(REPLACE "\n" ";" ours "${ours}")
    string(REPLACE "\n" ";" theirs "${theirs}")
    list(SORT ours)
    list(SORT theirs)
    list(LENGTH ours lines)
    if(lines LESS 3 OR NOT ours STREQUAL theirs)
      message(FATAL_ERROR "stackvis reads ${folded} as\n${theirs}\nnot\n${ours}")
    endif()
  endforeach()
  # The reader says so when a line is not a stack and a count.
  file(WRITE ${OUTPUT}/garbled.folded "main;work 10\nno count here\n")
  execute_process(COMMAND ${NODE} ${stackvis} collapsed collapsed
                  INPUT_FILE ${OUTPUT}/garbled.folded OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT err MATCHES "line 2: garbled")
    message(FATAL_ERROR "stackvis takes a garbled line without a word:\n${err}")
  endif()
elseif(CHECK STREQUAL "rendered")
  if(NOT CHROMIUM OR NOT EXISTS "${CHROMIUM}")
    message(FATAL_ERROR "Chromium is missing (scripts/install-deps.sh installs it, or set "
                        "KAVRO_CHROMIUM to a browser of your own)")
  endif()
  run_tool(--html ${page})
  execute_process(COMMAND ${NODE} ${VALIDATORS}/render-page.js ${CHROMIUM} ${page}
                          ${OUTPUT}/page.png ${OUTPUT}/profile.png
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the rendered page fails (${status}):\n${err}\n${out}")
  endif()
  message(STATUS "rendered: ${out}")
  # The check sees a drawing that is not there.
  file(READ ${page} html)
  string(REPLACE "<svg " "<svg style=\"visibility: hidden\" " hidden "${html}")
  file(WRITE ${OUTPUT}/hidden.html "${hidden}")
  execute_process(COMMAND ${NODE} ${VALIDATORS}/render-page.js ${CHROMIUM} ${OUTPUT}/hidden.html
                          ${OUTPUT}/hidden.png ${OUTPUT}/hidden-profile.png
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(status EQUAL 0 OR NOT err MATCHES "svg.flame #1 is blank" OR
     NOT err MATCHES "svg.chart #2 is blank")
    message(FATAL_ERROR "a page whose drawings are hidden passes (${status}):\n${err}")
  endif()
else()
  message(FATAL_ERROR "CHECK=${CHECK}: svg, folded or rendered")
endif()
