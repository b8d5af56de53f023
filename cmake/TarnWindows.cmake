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

# --- the libraries smptool links --------------------------------------------
# libpng, libtiff, libjpeg and qpdf, cross-built from Debian's source packages
# by scripts/build-mingw-deps.sh into a folder outside the build tree; zlib is
# MinGW's own (libz-mingw-w64-dev). Given on the command line, or asked of the
# script, which names the folder when it is built.
set(TARN_MINGW_SYSROOT /usr/i686-w64-mingw32)
set(TARN_MINGW_DEPS_DIR "" CACHE PATH "The MinGW builds of libpng, libtiff, libjpeg and qpdf (scripts/build-mingw-deps.sh)")
if(NOT TARN_MINGW_DEPS_DIR)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-mingw-deps.sh --find
    OUTPUT_VARIABLE found ERROR_VARIABLE reason RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${reason}The Windows build needs libpng, libtiff, libjpeg and qpdf built for MinGW: "
                        "run scripts/build-mingw-deps.sh, or give their folder as -DTARN_MINGW_DEPS_DIR=...")
  endif()
  set(TARN_MINGW_DEPS_DIR "${found}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS ${TARN_MINGW_DEPS_DIR}/.complete)
  message(FATAL_ERROR "${TARN_MINGW_DEPS_DIR} holds no complete build of the MinGW libraries "
                      "(scripts/build-mingw-deps.sh makes one)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${TARN_MINGW_DEPS_DIR})

# --- what ships --------------------------------------------------------------
# tarn_shipped_binary(TARGET): TARGET is a DLL or program of the Windows
# archive. It is linked without the code nobody calls and without a time
# stamp (rebuilt in the same folder, the same sources give the same bytes),
# then stripped; its debug information goes to TARGET's file name plus
# ".debug" beside it, which the stripped file names in its debug link, so a
# debugger given a crash still finds the symbols.
function(tarn_shipped_binary target)
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--no-insert-timestamp)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${TARN_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${TARN_OBJCOPY} --strip-all $<TARGET_FILE_NAME:${target}>
    COMMAND ${TARN_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

# tarn_without_cxx_runtime(TARGET...): code that needs neither exceptions nor
# run-time type information is compiled without them, so that linking it
# draws in none of libstdc++'s unwinder, type information or the threads
# library that these need.
function(tarn_without_cxx_runtime)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables)
  endforeach()
endfunction()
