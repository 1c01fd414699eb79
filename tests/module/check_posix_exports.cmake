# Checks that the shared object MODULE exports exactly the functions EXPECTED (names
# separated by commas)
# of its own, reading its dynamic symbols with NM; the C++ library's weak instances that
# a debug build shows are not the module's interface.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE} OUTPUT_VARIABLE table
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the dynamic symbols of ${MODULE}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z_0-9]*" lines "${table}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "expected the exports ${expected}, found ${exported}")
endif()
message(STATUS "${MODULE}: exports ${exported}")
