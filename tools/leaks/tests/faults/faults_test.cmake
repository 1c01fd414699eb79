# Runs the faulty host, then one hoardex-leaks command on its log, and checks that each
# fault is named by its functions and source lines, innermost frame first, the inlined
# helpers as frames of their own: each leak site's stack; the overrun block's allocation
# and the Free that found it; the block freed twice, its allocation, its first free and
# the refused call. The same stacks in JSON and on the HTML page.
#   cmake -DHOST=<exe> -DTOOL=<exe> [-DEMULATOR=<launcher>] -DSYMBOLIZER=<llvm-symbolizer>
#         -DSOURCES=<this folder> -P faults_test.cmake
get_filename_component(folder ${HOST} DIRECTORY)
file(REMOVE ${folder}/faults.log)
execute_process(COMMAND ${EMULATOR} ${HOST} RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the faulty host failed (${status}): ${err}")
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} --symbolizer ${SYMBOLIZER} --html faults.html
                        faults.log
                WORKING_DIRECTORY ${folder}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, expected 1\nout:\n${out}\nerr:\n${err}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../source_line.cmake)

# `heading`, then these frames from #0, each "function|file|marker": the function's name
# as a pattern (a C++ name shown with its namespaces and parameters), the line that ends
# with the marker.
function(expect_stack what heading)
  set(pattern "${heading}\n")
  set(index 0)
  set(lines "")
  foreach(frame IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${frame}")
    list(GET parts 0 function)
    list(GET parts 1 file)
    list(GET parts 2 marker)
    source_line(${file} "${marker}" line)
    string(REPLACE "." "\\." fileName "${file}")
    string(APPEND pattern " +#${index} [^\n]*${function}[^\n]* at [^\n]*${fileName}:${line}\n")
    string(APPEND lines " ${file}:${line}")
    math(EXPR index "${index} + 1")
  endforeach()
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${what}:${lines} not shown under \"${heading}\":\n${out}")
  endif()
endfunction()

set(a fault_part_a.cpp)
set(b fault_part_b.cpp)
set(c fault_part_c.cpp)
# The leaks, by their sites.
expect_stack("the leak in a loop of an inlined helper" "  Stack [0-9a-f]+:"
             "CopyToken|${a}|token copied, never given back" "ParseConfig|${a}|loop copies")
expect_stack("the leak on an error path" "  Stack [0-9a-f]+:" "LoadRecord|${a}|record buffer")
expect_stack("the arrays dropped as the container grows" "  Stack [0-9a-f]+:"
             "NewBuckets|${b}|new array" "Grow|${b}|growth takes a new array"
             "CacheInsert|${b}|insert grows")
# The overrun and the block freed twice, under their lines of the fault section.
if(NOT out MATCHES "\nFaults with their stacks:\n  damaged guard \\(back\\) of creator 0x0000c003, 24 bytes at [^\n]*\n    Allocated:\n")
  message(FATAL_ERROR "the overrun block is not listed with its stacks:\n${out}")
endif()
expect_stack("the overrun block's allocation" "    Allocated:" "EncodeBlock|${c}|encoded block")
expect_stack("the free that found the overrun" "    Found by Free:"
             "EncodeBlock|${c}|the free that finds the overrun")
expect_stack("the allocation of the block freed twice" "freed twice of creator 0x0000c003, 48 bytes at [^\n]*\n    Allocated:"
             "DecodeFrame|${c}|decoded frame")
expect_stack("its first free" "    Freed:" "ReleaseFrame|${c}|the frame's first free"
             "DecodeFrame|${c}|the frame's first free call")
expect_stack("the refused second free" "    Refused call:" "DecodeFrame|${c}|freed a second time")

# JSON: each integrity problem with its stacks, by role, each frame as the text shows it.
execute_process(COMMAND ${EMULATOR} ${TOOL} --symbolizer ${SYMBOLIZER} --json faults.log
                WORKING_DIRECTORY ${folder} OUTPUT_VARIABLE json)
source_line(${c} "freed a second time" second)
string(JSON kind GET "${json}" integrity problems 1 kind)
string(JSON role GET "${json}" integrity problems 1 stacks 2 role)
string(JSON frame GET "${json}" integrity problems 1 stacks 2 frames 0)
if(NOT kind STREQUAL "freed_twice" OR NOT role STREQUAL "refused_call" OR
   NOT frame MATCHES "DecodeFrame[^\n]* at [^\n]*fault_part_c\\.cpp:${second}$")
  message(FATAL_ERROR "the JSON does not give the refused call's stack (${kind}, ${role}, ${frame}):\n${json}")
endif()
# The page lists the same frames, visible.
file(READ ${folder}/faults.html page)
if(NOT page MATCHES "<p>Refused call:</p>\n<ol start=\"0\">\n<li><code>[^<]*DecodeFrame[^<]* at [^<]*fault_part_c\\.cpp:${second}</code></li>")
  message(FATAL_ERROR "the page does not show the refused call's stack:\n${page}")
endif()
