# Runs PROGRAM from a copy in DIRECTORY, whose path is longer than the 259 characters
# that GetModuleFileNameA holds, through EMULATOR when one is given (Wine starts a
# program from such a path; a Windows program cannot). Fails when the program does.
file(MAKE_DIRECTORY "${DIRECTORY}")
get_filename_component(name "${PROGRAM}" NAME)
file(COPY "${PROGRAM}" DESTINATION "${DIRECTORY}")
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} "${DIRECTORY}/${name}" RESULT_VARIABLE result)
file(REMOVE_RECURSE "${DIRECTORY}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${name} failed from ${DIRECTORY}: ${result}")
endif()
