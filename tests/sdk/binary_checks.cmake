# Checks of a shipped binary, shared by the SDK's tests.

# A Windows binary imports nothing but DLLs of the system itself (no C++ runtime, libgcc
# or winpthread DLL for a host to ship) but the DLLs listed after `headers`, in lower
# case ("hoardex.dll"). Stores the output of `objdump -p` in `headers`.
function(kavro_check_windows_imports objdump binary headers)
  execute_process(COMMAND ${objdump} -p ${binary} OUTPUT_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${objdump} -p ${binary} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${output}")
  if(NOT imports)
    message(FATAL_ERROR "${binary} imports nothing: not a Windows binary?")
  endif()
  foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" name "${import}")
    string(TOLOWER "${name}" name)
    if(NOT name MATCHES "^(kernel32|msvcrt|user32|advapi32|version)\\.dll$" AND
       NOT name IN_LIST ARGN)
      message(FATAL_ERROR "${binary} imports ${name}, which is not a system DLL")
    endif()
  endforeach()
  set(${headers} "${output}" PARENT_SCOPE)
endfunction()

# A Windows binary of ours imports system DLLs only and asks for Windows 8 (6.2) at least.
function(kavro_check_windows_binary objdump binary)
  kavro_check_windows_imports(${objdump} ${binary} headers)
  foreach(field IN ITEMS MajorSubsystemVersion:6 MinorSubsystemVersion:2
                         MajorOSystemVersion:6 MinorOSystemVersion:2)
    string(REPLACE ":" ";" field "${field}")
    list(GET field 0 name)
    list(GET field 1 value)
    if(NOT headers MATCHES "${name}[ \t]+${value}\n")
      message(FATAL_ERROR "${binary}: ${name} is not ${value}")
    endif()
  endforeach()
endfunction()

# A Linux binary loads its libraries from its own folder or from the system's, no other.
function(kavro_check_run_path readelf binary)
  execute_process(COMMAND ${readelf} -d ${binary} OUTPUT_VARIABLE dynamic)
  if(dynamic MATCHES "R(UN)?PATH[^\n]*\\[([^]\n]*)\\]" AND NOT CMAKE_MATCH_2 STREQUAL "$ORIGIN")
    message(FATAL_ERROR "${binary} loads from \"${CMAKE_MATCH_2}\"")
  endif()
endfunction()
