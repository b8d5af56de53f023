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

install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION samples FILES_MATCHING PATTERN "*.smp")

# Licences: the project's, then Debian's copyright file of every source
# package that is linked in (the cross-built libraries, MinGW-w64's runtime
# and winpthreads, GCC's runtime libraries).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/LICENCE-TarnSmp.txt DESTINATION licences)
install(DIRECTORY ${TARN_MINGW_DEPS_DIR}/licences/ DESTINATION licences)
install(FILES /usr/share/doc/mingw-w64-i686-dev/copyright DESTINATION licences RENAME mingw-w64.txt)
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licences RENAME gcc-runtime.txt)
install(FILES ${TARN_MINGW_DEPS_DIR}/versions.txt DESTINATION licences RENAME bundled-versions.txt)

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
include(CPack)
