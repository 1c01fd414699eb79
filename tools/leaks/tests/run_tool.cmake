# Runs the hoardex-leaks executable (under the emulator, for a cross build) and checks
# its exit status, standard output and standard error.
#   cmake -DTOOL=<exe> [-DEMULATOR=<launcher>] -DARGS=<a|b> [-DINPUT=<file for stdin>]
#         -DSTATUS=<n> [-DOUT=<regex>] [-DERR=<exact text>] [-DOUT_FILE=<file>]
#         -P run_tool.cmake
# With OUT_FILE, standard output goes to that file (/dev/full, say) and OUT is not read.
if(NOT DEFINED INPUT)
  set(INPUT /dev/null)
endif()
string(REPLACE "|" ";" ARGS "${ARGS}")
if(DEFINED OUT_FILE)
  set(output OUTPUT_FILE ${OUT_FILE})
else()
  set(output OUTPUT_VARIABLE out)
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGS} INPUT_FILE ${INPUT}
                RESULT_VARIABLE status ${output} ERROR_VARIABLE err)
# A Windows console program ends its text lines with CR LF.
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nout:\n${out}\nerr:\n${err}")
endif()
if(DEFINED OUT AND NOT out MATCHES "${OUT}")
  message(FATAL_ERROR "standard output does not match ${OUT}:\n${out}")
endif()
if(DEFINED ERR AND NOT err STREQUAL "${ERR}\n")
  message(FATAL_ERROR "standard error is not \"${ERR}\":\n${err}")
endif()
