# SPDX-License-Identifier: MIT
# tarn_toolkit_library(TARGET DEF DLL): makes TARGET, a shared library of the
# toolkit, exact in what it exports, and TARGETImport, how the rest of the
# project links to it: by name natively; on Windows by ordinal, through an
# import library made from the definition file DEF, as the toolkit's modules
# link to its libraries.
function(tarn_toolkit_library target def dll)
  add_library(${target}Import INTERFACE)
  if(WIN32)
    target_sources(${target} PRIVATE ${def})
    set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${def})
    tarn_ordinal_import_library(${target}Ordinals ${def} ${dll})
    target_link_libraries(${target}Import INTERFACE ${target}Ordinals)
    add_dependencies(${target}Import ${target})
  else()
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    target_link_libraries(${target}Import INTERFACE ${target})
  endif()
endfunction()
