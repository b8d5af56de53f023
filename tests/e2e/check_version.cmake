# SPDX-License-Identifier: MIT
# Runs COMMAND (a list) and checks that it prints exactly "NAME VERSION",
# VERSION being what the file VERSION_FILE holds: the program's version is
# the repository's one number, whatever the build was configured with.
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "exit status ${status}\n${out}${err}")
endif()
# Wine's console ends the line with \r\n.
string(STRIP "${out}" out)
if(NOT out STREQUAL "${NAME} ${version}")
  message(FATAL_ERROR "printed '${out}', not '${NAME} ${version}' (${VERSION_FILE})")
endif()
