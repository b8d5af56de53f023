# SPDX-License-Identifier: MIT
# Fails when one of FILES (a semicolon-separated list) has an empty entry in
# its run path: the loader takes it for the current folder, so a program
# started in a folder holding a library of a needed name would load it.
foreach(file IN LISTS FILES)
  execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${file}")
  endif()
  string(REGEX MATCH "R(UN)?PATH\\)[^[]*\\[([^]\n]*)\\]" found "${dynamic}")
  set(path "${CMAKE_MATCH_2}")
  if(path MATCHES "^:|::|:$")
    message(FATAL_ERROR "${file} has an empty entry in its run path [${path}]")
  endif()
  message(STATUS "${file}: run path [${path}]")
endforeach()
