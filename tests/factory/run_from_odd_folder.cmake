# Runs PROGRAM from a copy in DIRECTORY/ODD, a folder whose name has no exact form among
# the module's paths, through EMULATOR when one is given. The folder the name would lead
# to, DIRECTORY/app/bin, and the odd folder itself each get a Kavro.ini whose [361] DLL
# names the double in BIN. Fails when the program does. CMake's own file commands take a
# backslash for a separator, so the odd folder is made and filled by the system's tools.
function(module_form native out)
  string(REPLACE "/" "\\" path "${native}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${result}")
  endif()
endfunction()

set(odd "${DIRECTORY}/${ODD}")
run(rm -rf "${DIRECTORY}")
run(mkdir -p "${DIRECTORY}/app/bin" "${odd}")
module_form("${BIN}/Quorvel.dll" double)
file(WRITE "${DIRECTORY}/app/bin/Kavro.ini" "[361]\nDLL=${double}\n")
run(cp "${DIRECTORY}/app/bin/Kavro.ini" "${odd}/Kavro.ini")
get_filename_component(name "${PROGRAM}" NAME)
run(cp "${PROGRAM}" "${odd}/${name}")
module_form("${BIN}" bin)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "KAVRO_TEST_BIN=${bin}"
                        ${emulator} "${odd}/${name}" RESULT_VARIABLE result)
run(rm -rf "${DIRECTORY}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${name} failed from ${odd}: ${result}")
endif()
