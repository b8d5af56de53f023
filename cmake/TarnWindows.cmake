# SPDX-License-Identifier: MIT
# Export tables and ordinal imports for the Windows build.
#
# A module definition file here lists each export as `name = name@N @ordinal`:
# the plain name, bound to the stdcall-decorated symbol, at a fixed ordinal.

# Makes TARGET, an interface library standing for an import library of DLL
# that imports every export of the definition file DEF by ordinal alone, the
# way the toolkit links to its libraries.
function(tarn_ordinal_import_library target def dll)
  file(STRINGS ${def} lines)
  set(text "LIBRARY ${dll}\nEXPORTS\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_@]*)[ \t]+@([0-9]+)")
      string(APPEND text "    ${CMAKE_MATCH_1} @${CMAKE_MATCH_2} NONAME\n")
    endif()
  endforeach()
  set(imports ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  set(library ${CMAKE_CURRENT_BINARY_DIR}/lib${target}.a)
  file(CONFIGURE OUTPUT ${imports} CONTENT "${text}" @ONLY)
  add_custom_command(OUTPUT ${library}
    COMMAND ${CMAKE_DLLTOOL} -d ${imports} -D ${dll} -l ${library}
    DEPENDS ${imports}
    COMMENT "Ordinal import library for ${dll}")
  add_custom_target(${target}Build DEPENDS ${library})
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${library})
  add_dependencies(${target} ${target}Build)
endfunction()
