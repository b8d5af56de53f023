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

enable_language(RC)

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
#
# Each also gets a version resource from the project's one version number
# (VERSION) and, in its PE headers, the Windows version it needs: smptool and
# its PDF plugin Windows 10 (version 1903 for the UTF-8 code page that
# smptool's manifest asks for), the toolkit's DLLs Windows Vista (6.0), the
# oldest whose KERNEL32 has every call they import.
set(TARN_SHIPPED_smptool "smptool, the command-line converter of SMP images;10.0")
set(TARN_SHIPPED_smptool_pdf "smptool's PDF writer (qpdf);10.0")
set(TARN_SHIPPED_TarnSmp "TarnSmp, the SMP bi-level image filter module;6.0")
set(TARN_SHIPPED_TarnKrn "TarnKrn, the toolkit's kernel library;6.0")
set(TARN_SHIPPED_TarnFax "TarnFax, the toolkit's fax filter library;6.0")
function(tarn_shipped_binary target)
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--no-insert-timestamp)
  list(GET TARN_SHIPPED_${target} 0 TARN_RC_DESCRIPTION)
  list(GET TARN_SHIPPED_${target} 1 windows)
  string(REPLACE "." ";" parts "${windows}")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  target_link_options(${target} PRIVATE -Wl,--major-os-version,${major} -Wl,--minor-os-version,${minor}
                      -Wl,--major-subsystem-version,${major} -Wl,--minor-subsystem-version,${minor})
  get_target_property(type ${target} TYPE)
  set(TARN_RC_NAME ${target})
  string(REPLACE "." "," TARN_RC_NUMBERS "${PROJECT_VERSION}.0")
  set(TARN_RC_DOTTED "${PROJECT_VERSION}.0")
  set(TARN_RC_MANIFEST "")
  if(type STREQUAL "EXECUTABLE")
    # 4 GB of address space on 64-bit Windows, not 2: batches of large
    # pages at several jobs (which the batch bounds by that memory).
    target_link_options(${target} PRIVATE -Wl,--large-address-aware)
    set(TARN_RC_FILE ${target}.exe)
    set(TARN_RC_TYPE VFT_APP)
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/${target}.manifest ${manifest} @ONLY)
    set(TARN_RC_MANIFEST "1 24 \"${manifest}\"")
  else()
    set(TARN_RC_FILE ${target}.dll)
    set(TARN_RC_TYPE VFT_DLL)
  endif()
  # The copyright line has one home, the licence file that ships.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/windows/LICENCE-TarnSmp.txt TARN_RC_COPYRIGHT REGEX "^Copyright "
       LIMIT_COUNT 1)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tarn_version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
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

# tarn_smptool_manifest(TARGET): TARGET, a test program that runs smptool's
# code, gets smptool.exe's manifest, so that it runs in the same code page
# (UTF-8) as smptool.exe does.
function(tarn_smptool_manifest target)
  set(TARN_RC_DOTTED "${PROJECT_VERSION}.0")
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/smptool.manifest ${manifest} @ONLY)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc CONTENT "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
endfunction()
