# SPDX-License-Identifier: MIT
# The Windows release archive: `cmake --build --preset win32 --target
# package` makes, in the build folder's release/,
#
#   TarnSmp-<version>-win32.zip        what a user unpacks
#     bin/          smptool.exe, smptool_pdf.dll (its PDF writer), TarnSmp.dll,
#                   TarnKrn.dll, TarnFax.dll: everything smptool.exe needs
#                   besides Windows itself (libpng, libtiff, libjpeg, zlib,
#                   qpdf and the C++ run time are linked in)
#     include/ lib/ the host runtime's headers, static libraries, import
#                   libraries and CMake/pkg-config files, for building hosts
#     samples/      the bundled SMP samples
#     licences/     the licences of everything bundled
#     README-Windows.txt, share/doc/TarnSmp/README.md and docs/*.md
#   TarnSmp-<version>-win32-debug.zip  the shipped binaries' debug files
#                   (bin/*.debug), which a debugger finds through the debug
#                   link in each binary once they are unpacked beside them
#
# Included at the end of the top-level CMakeLists.txt, after TarnInstall.
if(NOT WIN32)
  return()
endif()

# Text for Windows: lines end in CR LF, and a pointer into Debian's
# /usr/share/common-licenses names the copy of that licence in licences\
# instead (which tarn_windows_texts ships beside it).
set(TARN_WINDOWS_TEXTS ${PROJECT_BINARY_DIR}/windows-texts)
set(TARN_COMMON_LICENCES "")
function(tarn_windows_text source destination)
  file(READ ${source} text)
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+-]" used "${text}")
  foreach(reference IN LISTS used)
    string(REGEX REPLACE "^/usr/share/common-licenses/" "" name "${reference}")
    string(REPLACE "${reference}" "licences\\${name}.txt" text "${text}")
    list(APPEND TARN_COMMON_LICENCES ${name})
  endforeach()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${TARN_WINDOWS_TEXTS}/${destination} "${text}")
  set(TARN_COMMON_LICENCES ${TARN_COMMON_LICENCES} PARENT_SCOPE)
endfunction()

tarn_windows_text(${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt README-Windows.txt)
install(FILES ${TARN_WINDOWS_TEXTS}/README-Windows.txt DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION samples FILES_MATCHING PATTERN "*.smp")

# Licences: the project's, then Debian's copyright file of every source
# package that is linked in (the cross-built libraries, MinGW-w64's runtime
# and winpthreads, GCC's runtime libraries, CLI11, which smptool.exe has
# compiled in), then the full text of every licence those files name in
# /usr/share/common-licenses.
file(GLOB bundledLicences ${TARN_MINGW_DEPS_DIR}/licences/*.txt)
set(licenceFiles
  ${PROJECT_SOURCE_DIR}/packaging/windows/LICENCE-TarnSmp.txt LICENCE-TarnSmp.txt
  /usr/share/doc/mingw-w64-i686-dev/copyright mingw-w64.txt
  /usr/share/doc/gcc-mingw-w64-base/copyright gcc-runtime.txt
  /usr/share/doc/libcli11-dev/copyright CLI11.txt
  ${TARN_MINGW_DEPS_DIR}/versions.txt bundled-versions.txt)
foreach(file IN LISTS bundledLicences)
  get_filename_component(name ${file} NAME)
  list(APPEND licenceFiles ${file} ${name})
endforeach()
file(REMOVE_RECURSE ${TARN_WINDOWS_TEXTS}/licences)
while(licenceFiles)
  list(POP_FRONT licenceFiles source destination)
  tarn_windows_text(${source} licences/${destination})
endwhile()
list(REMOVE_DUPLICATES TARN_COMMON_LICENCES)
foreach(name IN LISTS TARN_COMMON_LICENCES)
  if(NOT EXISTS /usr/share/common-licenses/${name})
    message(FATAL_ERROR "a licence file names /usr/share/common-licenses/${name}, which this machine has not")
  endif()
  tarn_windows_text(/usr/share/common-licenses/${name} licences/${name}.txt)
endforeach()
install(DIRECTORY ${TARN_WINDOWS_TEXTS}/licences/ DESTINATION licences)

# The debug files of what ships, in an archive of their own.
foreach(target smptool smptool_pdf TarnSmp TarnKrn TarnFax)
  install(FILES $<TARGET_FILE:${target}>.debug DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Debug
          EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME TarnSmp)
set(CPACK_PACKAGE_VENDOR "TarnSmp")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win32)
set(CPACK_PACKAGE_FILE_NAME TarnSmp-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/release)
# One archive for each component: the unnamed one (everything but the
# debug files) and Debug.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified Debug)
set(CPACK_ARCHIVE_UNSPECIFIED_FILE_NAME TarnSmp-${PROJECT_VERSION}-win32)
set(CPACK_ARCHIVE_DEBUG_FILE_NAME TarnSmp-${PROJECT_VERSION}-win32-debug)
# The archive holds one folder named like it, as Windows users expect.
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(TarnInstaller)
include(CPack)
