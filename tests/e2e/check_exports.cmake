# SPDX-License-Identifier: MIT
# Fails unless the library's dynamic symbol table defines exactly EXPECTED
# (a semicolon-separated list) among its functions and objects; with
# TYPES=FUNCTIONS among its functions alone (a C++ library also exports the
# type information of the standard library's classes it uses).
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(kinds "TtDdBbRrVvWw")
if(TYPES STREQUAL "FUNCTIONS")
  set(kinds "Tt")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [${kinds}] [^\n]+" lines "${symbols}")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
  list(APPEND found "${name}")
endforeach()
list(SORT found)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}: [${found}], expected [${expected}]")
endif()
message(STATUS "exports of ${LIBRARY}: ${found}")
