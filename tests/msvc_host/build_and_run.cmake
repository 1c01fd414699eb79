# Builds the Microsoft-ABI host against an installed SDK and runs it.
# cmake -DSDK=<install prefix> -DBINARY=<build folder> -DEMULATOR=<Wine launcher>
#       -P build_and_run.cmake
#
# No Microsoft headers, libraries or runtime are needed: the host declares the three
# kernel32 calls it makes (include/windows.h), and llvm-dlltool makes kernel32's import
# library from kernel32.def. Hoardex.lib, the SDK's import library for Microsoft's
# linker, is the one under test.
cmake_minimum_required(VERSION 3.25)
set(source ${CMAKE_CURRENT_LIST_DIR})
file(MAKE_DIRECTORY ${BINARY})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${BINARY} RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${failed}): ${command}")
  endif()
endfunction()

run(llvm-dlltool -m i386 -k -d ${source}/kernel32.def -l kernel32.lib)
run(clang++ --target=i686-pc-windows-msvc -std=c++17 -O2 -ffreestanding -fno-exceptions
    -fno-rtti -fno-stack-protector -Wall -Wextra -Werror -I${source}/include
    -I${SDK}/include -c ${source}/msvc_host.cpp -o msvc_host.obj)
run(lld-link /nologo /subsystem:console /entry:HostEntry /nodefaultlib /out:msvc_host.exe
    msvc_host.obj ${SDK}/lib/Hoardex.lib kernel32.lib)
file(COPY ${SDK}/bin/Hoardex.dll DESTINATION ${BINARY})
run(${EMULATOR} ${BINARY}/msvc_host.exe)
