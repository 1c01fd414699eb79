# Writes the README's run-time example as a source of the host example's test: the
# fragment marked <!-- fragment: run-time-example.cpp --> with its declarations at file
# scope and its statements as the body of RunReadmeExample(), the folder C:\Apps\Host\
# of its paths replaced by the test's own, and the ini blocks marked
# <!-- file: Kavro.ini -->, <!-- settings: Quorvel --> and <!-- file: conf\app.ini -->
# as texts. On POSIX the platform header stands in for <windows.h> and the module's
# name for Hoardex.dll, as the README's Linux host has them.
# cmake -DREADME=<README.md> -DOUTPUT=<source> -DFOLDER=<the test's folder>
#       -DHOARDEX_FILE=<the module's name in FOLDER> -DWINDOWS=<0|1>
#       -P readme_example_source.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${README} readme)

include(${CMAKE_CURRENT_LIST_DIR}/../readme_snippet.cmake)

readme_snippet("${readme}" fragment run-time-example.cpp fragment)
readme_snippet("${readme}" file Kavro.ini example_ini)
readme_snippet("${readme}" settings Quorvel settings_ini)
readme_snippet("${readme}" file conf\\app.ini registry_ini)

# The declarations end with the last line that closes a block at file scope.
string(FIND "${fragment}" "\n}\n" declarations_end REVERSE)
if(declarations_end EQUAL -1)
  message(FATAL_ERROR "the README's run-time example has no declarations before its statements")
endif()
math(EXPR declarations_end "${declarations_end} + 3")
string(SUBSTRING "${fragment}" 0 ${declarations_end} declarations)
string(SUBSTRING "${fragment}" ${declarations_end} -1 statements)

# The folder in Windows form, on drive Z: under Wine as on POSIX, escaped for C++.
string(REPLACE "/" "\\\\" folder "Z:${FOLDER}")
string(REPLACE "C:\\\\Apps\\\\Host\\\\" "${folder}\\\\" statements "${statements}")
if(NOT WINDOWS)
  string(REPLACE "#include <windows.h>" "#include \"platform.h\"" declarations
                 "${declarations}")
  string(REPLACE "\\\\Hoardex.dll\"" "\\\\${HOARDEX_FILE}\"" statements "${statements}")
endif()

# The ini texts as they stand, with the README's comments.
foreach(text example_ini settings_ini registry_ini)
  if(${text} MATCHES "\\)ini\"")
    message(FATAL_ERROR "the README's ini block holds the text )ini\"")
  endif()
endforeach()

file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [=[
// Written from README.md by readme_example_source.cmake: edit the README, not this file.
@declarations@
#include "readme_example.h"

namespace kavro_test {

const char kReadmeKavroIni[] = R"ini(@example_ini@)ini";
const char kReadmeFactorySettings[] = R"ini(@settings_ini@)ini";
const char kReadmeRegistryIni[] = R"ini(@registry_ini@)ini";
ReadmeExample RunReadmeExample() {
@statements@
  return {factory, module, allocator, block, kept};
}

}  // namespace kavro_test
]=])
