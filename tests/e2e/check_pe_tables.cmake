# SPDX-License-Identifier: MIT
# Reads a built DLL's export and import tables with objdump and fails on any
# difference from what is expected:
#   LIBRARY      the DLL
#   NAME         the name its export table gives itself
#   EXPORTS      name@ordinal list, exactly the exports
#   IMPORT_DLLS  exactly the DLLs it imports from
#   BY_ORDINAL   DLLs whose imports must all be by ordinal ...
#   ORDINALS     ... and exactly these ordinals, from all of them together
#   MAX_BYTES    the largest the file may be: a ceiling a little above its
#                size, so that growth is a decision and not an accident
#   SHIPPED      set for a binary of the release archive: it must be stripped
#                (no debug sections) and name, in its debug link, the debug
#                file beside it
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${dump}")

set(problems "")
set(exportName "")
set(base 0)
set(section "")
set(exports "")
set(dlls "")
set(currentDll "")
set(ordinals "")
set(byName "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Name[ \t]+[0-9a-fA-F]+ (.+)$")
    set(exportName "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
    set(base ${CMAKE_MATCH_1})
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(line MATCHES "^[ \t]*DLL Name: (.+)$")
    set(section imports)
    set(currentDll "${CMAKE_MATCH_1}")
    list(APPEND dlls "${currentDll}")
  elseif(line MATCHES "^PE File Base Relocations|^The Export Tables|^There is")
    set(section "")
  elseif(section STREQUAL "names" AND line MATCHES "^[ \t]+\\[ *([0-9]+)\\] (.+)$")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exports "${CMAKE_MATCH_2}@${ordinal}")
  elseif(section STREQUAL "imports" AND currentDll IN_LIST BY_ORDINAL
         AND line MATCHES "^\t[0-9a-fA-F]+\t +([0-9]+) +(.+)$")
    if(CMAKE_MATCH_2 STREQUAL "<none>")
      list(APPEND ordinals ${CMAKE_MATCH_1})
    else()
      list(APPEND byName "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()

function(expect_same what actual expected)
  set(a ${actual})
  set(e ${expected})
  list(SORT a)
  list(SORT e)
  if(NOT a STREQUAL e)
    message(SEND_ERROR "${LIBRARY}: ${what} are [${a}], expected [${e}]")
  endif()
endfunction()

if(DEFINED NAME AND NOT exportName STREQUAL NAME)
  message(SEND_ERROR "${LIBRARY}: the export table names it '${exportName}', expected '${NAME}'")
endif()
if(DEFINED EXPORTS)
  expect_same("exports" "${exports}" "${EXPORTS}")
endif()
expect_same("imported DLLs" "${dlls}" "${IMPORT_DLLS}")
if(DEFINED BY_ORDINAL)
  if(byName)
    message(SEND_ERROR "${LIBRARY}: imports from ${BY_ORDINAL} by name: ${byName}")
  endif()
  expect_same("ordinals imported from ${BY_ORDINAL}" "${ordinals}" "${ORDINALS}")
endif()

if(DEFINED MAX_BYTES)
  file(SIZE ${LIBRARY} bytes)
  if(bytes GREATER MAX_BYTES)
    message(SEND_ERROR "${LIBRARY}: ${bytes} bytes, more than the ${MAX_BYTES} allowed")
  endif()
endif()
if(SHIPPED)
  execute_process(COMMAND ${OBJDUMP} -h ${LIBRARY} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(sections MATCHES "[ \t](\\.debug_[a-z_]+)")
    message(SEND_ERROR "${LIBRARY}: not stripped, it has ${CMAKE_MATCH_1}")
  endif()
  if(NOT sections MATCHES "\\.gnu_debuglink")
    message(SEND_ERROR "${LIBRARY}: no debug link to its debug file")
  endif()
  if(NOT EXISTS ${LIBRARY}.debug)
    message(SEND_ERROR "${LIBRARY}: no debug file ${LIBRARY}.debug beside it")
  endif()
endif()
