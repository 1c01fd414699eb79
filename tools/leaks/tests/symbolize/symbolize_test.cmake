# Runs the leaking host, then hoardex-leaks --symbolize on its log, and checks that the
# two leak sites are named by function and source line: from the module table's paths;
# with the modules moved, from --symbol-path, whether it holds the binaries or only
# their .debug files; and that without them, or without a symbolizer, the tool says so
# once and shows module+offset.
#   cmake -DHOST=<exe> -DTOOL=<exe> [-DEMULATOR=<launcher>] -DSYMBOLIZER=<llvm-symbolizer>
#         -DADDR2LINE=<the target's addr2line> -DSUFFIX=<a module's file suffix>
#         -DSOURCES=<this folder> -DOBJCOPY=<the target's objcopy> -P symbolize_test.cmake
get_filename_component(folder ${HOST} DIRECTORY)
# Runs the host (with `ARGN`) and keeps its log as `name`.
function(run_host name)
  execute_process(COMMAND ${EMULATOR} ${HOST} ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the leaking host failed (${status}): ${err}")
  endif()
  file(RENAME ${folder}/leaks.log ${folder}/${name})
endfunction()
run_host(leaks.log)
get_filename_component(binaries ${folder}/../bin ABSOLUTE)

# Runs the tool on `log` with the arguments after it; sets out and err.
function(run_tool log)
  if(NOT DEFINED expected)
    set(expected 1)
  endif()
  execute_process(COMMAND ${EMULATOR} ${TOOL} --symbolize ${ARGN} ${log}
                  WORKING_DIRECTORY ${folder}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
  string(REPLACE "\r\n" "\n" output "${output}")
  string(REPLACE "\r\n" "\n" error "${error}")
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "exit status ${status}, expected ${expected}\nout:\n${output}\nerr:\n${error}")
  endif()
  set(out "${output}" PARENT_SCOPE)
  set(err "${error}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../source_line.cmake)
source_line(leak_site_a.cpp "leak site A" siteA)
source_line(leak_site_b.cpp "inlined leak site B" inlinedB)
source_line(leak_site_b.cpp "leak site B calls the inlined helper" throughB)
source_line(leak_site_b.cpp "leak site B" siteB)

# Both sites named by function and line, in `out`. Site B's block is taken by a helper
# inlined into a C++ function of a namespace: the helper is a frame of its own with its
# own line, and the site; the function's name is demangled. `inlined`: the name the
# symbolizer gives the helper (the addr2line of binutils 2.40 for ELF names an inlined
# frame after the function it is inlined into). A stack of a Windows run ends in one
# frame for the system's modules.
function(expect_sites_named how inlined)
  set(b "[^\n]*leak_site_b\\.cpp")
  if(NOT out MATCHES "LeakFromSiteA at [^\n]*leak_site_a\\.cpp:${siteA}[^0-9]")
    message(FATAL_ERROR "${how}: site A (leak_site_a.cpp:${siteA}) is not named:\n${out}\nerr:\n${err}")
  endif()
  # The site's row, its numbers on the line below when the site is too wide, and its
  # caller's.
  if(NOT out MATCHES "\n  ${inlined} at ${b}:${inlinedB}[ \n]+0x0000b002 +1 +72 +1\n    from leak_sites::LeakThrough\\(Kavro::IHoardex\\*\\) at ${b}:${throughB}[ \n]+1 +72 +1\n" OR
     NOT out MATCHES "\n    #0 ${inlined} at ${b}:${inlinedB}\n    #1 leak_sites::LeakThrough\\(Kavro::IHoardex\\*\\) at ${b}:${throughB}\n    #2 LeakFromSiteB at ${b}:${siteB}\n")
    message(FATAL_ERROR "${how}: site B's inlined frames (leak_site_b.cpp:${inlinedB}, ${throughB}, ${siteB}) are not shown:\n${out}\nerr:\n${err}")
  endif()
  if(EMULATOR)
    # The last frame of each stack: the one before the next stack or the blank line.
    string(REGEX MATCHALL "\n    #[0-9]+ [^\n]*\n(  Stack |\n)" lasts "${out}")
    list(LENGTH lasts count)
    list(FILTER lasts INCLUDE REGEX "#[0-9]+ system \\(kernel32\\.dll, ntdll\\.dll\\)\n")
    list(LENGTH lasts folded)
    if(count LESS 2 OR NOT folded EQUAL count OR out MATCHES "(kernel32|ntdll)\\.dll\\+0x")
      message(FATAL_ERROR "${how}: the system's frames are not one at the end of each stack:\n${out}")
    endif()
  endif()
endfunction()

# The helper as gcc's debug information names it, or clang's, in full.
set(take_block "(leak_sites::\\(anonymous namespace\\)::)?TakeBlock(\\(Kavro::IHoardex\\*\\))?")
run_tool(leaks.log --symbolizer ${SYMBOLIZER})
expect_sites_named("the modules where they ran" "${take_block}")
run_tool(leaks.log --symbolizer ${ADDR2LINE})
expect_sites_named("the target's addr2line"
                   "(${take_block}|leak_sites::LeakThrough\\(Kavro::IHoardex\\*\\))")

# The log of modules that ran elsewhere: the table's paths name no file here.
file(READ ${folder}/leaks.log log)
string(REPLACE "/" "\\" windowsBinaries "${binaries}")
string(REPLACE "${windowsBinaries}" "Z:\\elsewhere" moved "${log}")
if(moved STREQUAL log)
  message(FATAL_ERROR "the log names no module in ${windowsBinaries}:\n${log}")
endif()
file(WRITE ${folder}/moved.log "${moved}")
run_tool(moved.log --symbolizer ${SYMBOLIZER} --symbol-path ${binaries})
expect_sites_named("--symbol-path with the binaries" "${take_block}")

# Release builds keep the debug information beside each binary, in <file>.debug: a folder
# of those alone is enough. (Debug builds keep it inside.)
if(EXISTS ${binaries}/leak_site_a${SUFFIX}.debug)
  set(debug ${folder}/debug-only)
  file(REMOVE_RECURSE ${debug})
  file(MAKE_DIRECTORY ${debug})
  file(COPY ${binaries}/leak_site_a${SUFFIX}.debug ${binaries}/leak_site_b${SUFFIX}.debug
       DESTINATION ${debug})
  run_tool(moved.log --symbolizer ${SYMBOLIZER} --symbol-path ${debug})
  expect_sites_named("--symbol-path with the .debug files alone" "${take_block}")
endif()

# A binary of another build at the module's path (the other module's, whose code lies at
# the same offsets, with its debug file beside it) is not used: the tool says so once,
# then looks in --symbol-path; without a folder that holds the build that ran, the
# frames stay module+offset.
set(rebuilt ${folder}/rebuilt)
file(REMOVE_RECURSE ${rebuilt})
file(MAKE_DIRECTORY ${rebuilt})
file(COPY_FILE ${binaries}/leak_site_b${SUFFIX} ${rebuilt}/leak_site_a${SUFFIX})
file(GLOB debugB ${binaries}/leak_site_b${SUFFIX}.debug)
file(COPY ${binaries}/leak_site_b${SUFFIX} ${debugB} DESTINATION ${rebuilt})
string(REPLACE "/" "\\" windowsRebuilt "${rebuilt}")
string(REPLACE "${windowsBinaries}" "${windowsRebuilt}" rebuiltLog "${log}")
file(WRITE ${folder}/rebuilt.log "${rebuiltLog}")
string(REGEX MATCH "Identity:([^ ]+) Path:[^\n]*leak_site_a" ignored "${log}")
set(identityA ${CMAKE_MATCH_1})
string(REGEX MATCH "Identity:([^ ]+) Path:[^\n]*leak_site_b" ignored "${log}")
set(identityB ${CMAKE_MATCH_1})
set(modulePath "Z:${windowsRebuilt}\\leak_site_a${SUFFIX}")
if(EMULATOR)
  set(object "${modulePath}")
else()
  set(object "${rebuilt}/leak_site_a${SUFFIX}")
endif()
set(mismatch "hoardex-leaks: ${object} is not the build that ran (${identityB}; the log has ${identityA}); it is not used\n")
run_tool(rebuilt.log --symbolizer ${SYMBOLIZER})
if(NOT err STREQUAL "${mismatch}hoardex-leaks: no binary for ${modulePath} (give its folder with --symbol-path); its frames stay module+offset\n" OR
   NOT out MATCHES "\n  leak_site_a${SUFFIX}\\+0x[0-9a-f]+ ")
  message(FATAL_ERROR "a binary of another build is used:\n${out}\nerr:\n${err}")
endif()
run_tool(rebuilt.log --symbolizer ${SYMBOLIZER} --symbol-path ${binaries})
if(NOT err STREQUAL "${mismatch}" OR
   NOT out MATCHES "\n  LeakFromSiteA at [^\n]*leak_site_a\\.cpp:${siteA}[ \n]")
  message(FATAL_ERROR "the build that ran, in --symbol-path, is not used:\n${out}\nerr:\n${err}")
endif()

# A binary whose debug link leads out of the symbol folder is not used, although a file
# is there (the other module's debug information, which would name site A after B):
# its frames stay module+offset, and the tool says so once.
if(EXISTS ${binaries}/leak_site_a${SUFFIX}.debug)
  set(evil ${folder}/evil-link)
  file(REMOVE_RECURSE ${evil})
  file(MAKE_DIRECTORY ${evil}/symbols ${evil}/outside)
  execute_process(COMMAND printf "../outside/evil.debug\\0" OUTPUT_FILE ${evil}/link)
  execute_process(COMMAND ${OBJCOPY} --update-section .gnu_debuglink=${evil}/link
                          ${binaries}/leak_site_a${SUFFIX} ${evil}/symbols/leak_site_a${SUFFIX}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot give leak_site_a${SUFFIX} another debug link")
  endif()
  file(COPY ${binaries}/leak_site_b${SUFFIX} ${binaries}/leak_site_b${SUFFIX}.debug
       DESTINATION ${evil}/symbols)
  file(COPY_FILE ${binaries}/leak_site_b${SUFFIX}.debug ${evil}/outside/evil.debug)
  run_tool(moved.log --symbolizer ${SYMBOLIZER} --symbol-path ${evil}/symbols)
  set(note "hoardex-leaks: the debug link of ${evil}/symbols/leak_site_a${SUFFIX} is no plain file name (../outside/evil.debug); its frames stay module+offset\n")
  if(NOT err STREQUAL note OR NOT out MATCHES "\n  leak_site_a${SUFFIX}\\+0x[0-9a-f]+ ")
    message(FATAL_ERROR "a debug link out of the folder is followed:\n${out}\nerr:\n${err}")
  endif()
endif()

# Modules whose files are no object files, and whose identity the log does not know (so
# that the files are not refused as other builds): each symbolizer fails on them at once,
# what it writes on its standard error is not shown, and no failure costs a wait.
set(notObjects ${folder}/not-objects)
file(REMOVE_RECURSE ${notObjects})
file(MAKE_DIRECTORY ${notObjects})
string(REPLACE "/" "\\" windowsNotObjects "${notObjects}")
string(REGEX REPLACE "Identity:[^ ]+ (Path:[^\n]*leak_site_)" "Identity:- \\1" notObjectsLog
       "${log}")
string(REPLACE "${windowsBinaries}" "${windowsNotObjects}" notObjectsLog "${notObjectsLog}")
file(WRITE ${folder}/not-objects.log "${notObjectsLog}")
set(notes "")
foreach(site a b)
  file(WRITE ${notObjects}/leak_site_${site}${SUFFIX} "no object file\n")
  if(EMULATOR)
    set(object "Z:${windowsNotObjects}\\leak_site_${site}${SUFFIX}")
  else()
    set(object "${notObjects}/leak_site_${site}${SUFFIX}")
  endif()
  string(APPEND notes "hoardex-leaks: ${ADDR2LINE} could not symbolize ${object}; its frames stay module+offset\n")
endforeach()
foreach(symbolizer ${ADDR2LINE} ${SYMBOLIZER})
  string(TIMESTAMP start "%s")
  run_tool(not-objects.log --symbolizer ${symbolizer})
  string(TIMESTAMP end "%s")
  math(EXPR seconds "${end} - ${start}")
  # llvm-symbolizer names nothing and ends with 0; addr2line fails.
  if("${symbolizer}" STREQUAL "${ADDR2LINE}")
    set(expectedErr "${notes}")
  else()
    set(expectedErr "")
  endif()
  if(seconds GREATER 20 OR NOT err STREQUAL expectedErr)
    message(FATAL_ERROR "${symbolizer} on files that are no object files took ${seconds} s; err:\n${err}")
  endif()
endforeach()

run_tool(moved.log --symbolizer ${SYMBOLIZER})
foreach(site a b)
  if(NOT out MATCHES "leak_site_${site}${SUFFIX}\\+0x[0-9a-f]+")
    message(FATAL_ERROR "no raw frame of leak_site_${site}:\n${out}")
  endif()
  string(REGEX MATCHALL "no binary for [^\n]*leak_site_${site}" notes "${err}")
  list(LENGTH notes count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "not said once that leak_site_${site} is missing:\n${err}")
  endif()
endforeach()

run_tool(leaks.log --symbolizer ${folder}/no-such-symbolizer)
string(REGEX MATCHALL "does not run" notes "${err}")
list(LENGTH notes count)
if(NOT count EQUAL 1 OR NOT out MATCHES "leak_site_a${SUFFIX}\\+0x")
  message(FATAL_ERROR "a missing symbolizer is not said once, or no raw frames:\n${out}\nerr:\n${err}")
endif()

# A baseline compares by leak keys, never by address: a second run of the same host, its
# blocks elsewhere, adds nothing; a run that leaks once more at site A adds a leak there.
run_tool(leaks.log --symbolizer ${SYMBOLIZER} --json)
file(WRITE ${folder}/baseline.json "${out}")
run_host(again.log)
run_host(more.log more)
set(expected 0)
run_tool(again.log --symbolizer ${SYMBOLIZER} --baseline baseline.json)
if(NOT out MATCHES "Compared by leak site[^\n]*: no change")
  message(FATAL_ERROR "a run like the baseline's is not the same by site:\n${out}")
endif()
set(expected 1)
run_tool(more.log --symbolizer ${SYMBOLIZER} --baseline baseline.json)
if(NOT out MATCHES "0x0000a001  LeakFromSiteA at [^\n]*leak_site_a\\.cpp:[0-9]+[ \n]+40 +1 +2\n")
  message(FATAL_ERROR "the leak added at site A is not shown:\n${out}")
endif()

# The heap profile's stacks are named as the leak sites are: the log of the second run
# with a profile of the report's stacks after it, in the allocator's lines (the same
# tags, the module's line numbers going on), each stack one block of 40 bytes at the
# peak. The text, the folded stacks and the page's flame graph and totals per binary
# all name site A by its function and line, and its module.
file(READ ${folder}/again.log log)
string(REGEX MATCH "\n([0-9]+)\t[^\t]*\t(\\[P[0-9]+\\]\\[T[0-9]+\\]\\[M3\\]\\[Error\\])Detect memory leak" ignored "${log}")
set(tags "${CMAKE_MATCH_2}")
string(REGEX MATCHALL "\\[M3\\]\\[Error\\](Stack:[0-9]+ Depth|Frame:|Module:)[^\n]*" named "${log}")
string(REGEX MATCHALL "\n[0-9]+\t[^\t]*\t\\[P[0-9]+\\]\\[T[0-9]+\\]\\[M3\\]" numbered "${log}")
list(GET numbered -1 last)
string(REGEX MATCH "^\n([0-9]+)" ignored "${last}")
set(number ${CMAKE_MATCH_1})
set(profile "")
function(add_line text)
  math(EXPR number "${number} + 1")
  string(APPEND profile "${number}\t10:00:00\t${tags}${text}\n")
  set(number ${number} PARENT_SCOPE)
  set(profile "${profile}" PARENT_SCOPE)
endfunction()
set(separator "=====================================================================")
set(stacks "")
set(lines "")
foreach(line IN LISTS named)
  string(REGEX REPLACE "^\\[M3\\]\\[Error\\]" "" line "${line}")
  if(line MATCHES "^Stack:([0-9]+) Depth")
    list(APPEND stacks ${CMAKE_MATCH_1})
  endif()
  list(APPEND lines "${line}")
endforeach()
list(REMOVE_DUPLICATES stacks)
list(LENGTH stacks count)
math(EXPR bytes "${count} * 40")
add_line("${separator}")
add_line("Heap profile, stack count = ${count}")
add_line("Profile At:Final Sample:1 Counts:exact Calls:${count} Ms:1 Blocks:${count} Bytes:${bytes} Allocations:${count} Allocated:${bytes} Temporary:0 Peak:${bytes}")
add_line("Profile peak Calls:${count} Ms:1 Blocks:${count} Bytes:${bytes}")
foreach(stack IN LISTS stacks)
  add_line("Profile Stack:${stack} Allocations:1 Allocated:40 Blocks:1 Bytes:40 Peak:40 Temporary:0")
endforeach()
add_line("Series Creator:0x0000a001 Points:1 Interval:1 Blocks:1 Bytes:40")
add_line("Point Calls:1 Ms:0 Blocks:1 Bytes:40")
foreach(line IN LISTS lines)
  add_line("${line}")
endforeach()
add_line("${separator}")
file(WRITE ${folder}/profile.log "${log}${profile}")
run_tool(profile.log --symbolizer ${SYMBOLIZER} --profile --html ${folder}/profile.html
         --folded ${folder}/profile.folded)
set(a "LeakFromSiteA at [^\n;<]*leak_site_a\\.cpp:${siteA}")
file(READ ${folder}/profile.folded folded)
file(READ ${folder}/profile.html html)
if(NOT out MATCHES "\nHot spots, most allocations first:\n[^\n]*\n(  [^\n]*\n)*  ${a} " OR
   NOT out MATCHES "\nTotals per binary[^\n]*\n[^\n]*\n(  [^\n]*\n)*  leak_site_a${SUFFIX} ")
  message(FATAL_ERROR "the profile's text names no site A:\n${out}\nerr:\n${err}")
endif()
if(NOT folded MATCHES "(^|\n)[^\n]*${a} 40\n")
  message(FATAL_ERROR "the folded stacks name no site A:\n${folded}")
endif()
if(NOT html MATCHES "<g><title>${a}\n40 bytes at the peak" OR
   NOT html MATCHES "<tr><td>leak_site_a${SUFFIX}</td><td>1</td>")
  message(FATAL_ERROR "the page's flame graph or totals per binary name no site A:\n${html}")
endif()
