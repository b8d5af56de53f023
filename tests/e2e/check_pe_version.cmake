# SPDX-License-Identifier: MIT
# A shipped binary says what it is and what it needs, as Windows reads it:
# its version resource holds the project's version (FileVersion and
# ProductVersion, the name TarnSmp, a copyright line), its PE headers the
# Windows version it needs (WINDOWS, e.g. 10.0), and, for a program, that it
# is large-address aware and carries smptool's manifest (UTF-8 code page,
# long paths).
#   cmake -DOBJDUMP=... -DOBJCOPY=... -DBINARY=... -DVERSION=0.2.0 -DWINDOWS=10.0 [-DPROGRAM=ON] -P check_pe_version.cmake
cmake_minimum_required(VERSION 3.25)
# The resources alone: read through the whole binary, the UTF-16 strings
# lose their step on the code before them.
get_filename_component(name ${BINARY} NAME)
set(resources ${CMAKE_CURRENT_BINARY_DIR}/${name}.rsrc)
execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.rsrc ${BINARY} ${resources} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${BINARY} has no resources that ${OBJCOPY} can read")
endif()
file(STRINGS ${resources} texts ENCODING UTF-16LE)
file(REMOVE ${resources})
# Each key is followed by its value (the strings run together where the
# resource has no padding between them).
string(JOIN "\n" text ${texts})
set(problems "")
foreach(pair "FileVersion\n${VERSION}" "ProductVersion\n${VERSION}" "ProductName\nTarnSmp"
             "OriginalFilename\n[A-Za-z_]+\\.(exe|dll)" "LegalCopyright\nCopyright \\(c\\) [0-9-]+ ")
  if(NOT text MATCHES "${pair}")
    string(REPLACE "\n" " = " shown "${pair}")
    list(APPEND problems "its version resource has no ${shown}")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${BINARY} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${BINARY} failed")
endif()
string(REPLACE "." ";" parts ${WINDOWS})
list(GET parts 0 major)
list(GET parts 1 minor)
foreach(field MajorOSystemVersion:${major} MinorOSystemVersion:${minor} MajorSubsystemVersion:${major}
              MinorSubsystemVersion:${minor})
  string(REPLACE ":" ";" pair ${field})
  list(GET pair 0 name)
  list(GET pair 1 value)
  if(NOT headers MATCHES "${name}[ \t]+${value}\n")
    list(APPEND problems "its PE header's ${name} is not ${value}")
  endif()
endforeach()
if(PROGRAM)
  if(NOT headers MATCHES "large address aware")
    list(APPEND problems "it is not large-address aware")
  endif()
  file(STRINGS ${BINARY} manifest REGEX "activeCodePage|longPathAware")
  string(JOIN "\n" manifest ${manifest})
  if(NOT manifest MATCHES ">UTF-8</activeCodePage>" OR NOT manifest MATCHES ">true</longPathAware>")
    list(APPEND problems "its manifest does not ask for the UTF-8 code page and long paths")
  endif()
endif()
if(problems)
  list(JOIN problems "; " reasons)
  message(FATAL_ERROR "${BINARY}: ${reasons}")
endif()
message(STATUS "${BINARY}: version ${VERSION}, Windows ${WINDOWS}")
