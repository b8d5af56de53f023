# SPDX-License-Identifier: MIT
# What `cmake --install` lays out, and the package other programs build
# against:
#
#   bin/        smptool; on Windows also the DLLs, the module among them
#   lib/        natively the module and the toolkit's shared libraries; the
#               host runtime's and the codec encoder's static libraries; on
#               Windows the import libraries
#   lib/cmake/TarnSmp/     find_package(TarnSmp): TarnSmp::Host,
#                          TarnSmp::CodecEncoder, TarnSmp_MODULE
#   lib/pkgconfig/         tarnsmp-host.pc
#   include/tarnsmp/       the host runtime's headers, by their paths in the
#                          tree: each compiles alone, and every function they
#                          declare is in an installed library
#   share/doc/TarnSmp/     README.md, and the pages it links in docs/
#   share/man/man1/        smptool.1 (not on Windows)
#
# Included once, at the end of the top-level CMakeLists.txt, when every target
# exists.

# A host finds the module beside itself or in ../lib (defaultModulePath), so
# the libraries go to lib/ rather than Debian's multiarch folder, which
# GNUInstallDirs would pick for a /usr prefix.
set(CMAKE_INSTALL_LIBDIR lib CACHE PATH "Object code libraries (lib)")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
if(NOT WIN32 AND NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  message(WARNING "CMAKE_INSTALL_LIBDIR is ${CMAKE_INSTALL_LIBDIR}: installed hosts look for the module in "
                  "../lib and will need --module (or the path from the package) to find it")
endif()

set(TARN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tarnsmp)
set(TARN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnSmp)
set(TARN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Where the module lands: on Windows beside the programs, as DLLs are found;
# natively in the library folder.
if(WIN32)
  set(TARN_MODULE_INSTALL_PATH ${CMAKE_INSTALL_BINDIR}/TarnSmp.dll)
else()
  set(TARN_MODULE_INSTALL_PATH ${CMAKE_INSTALL_LIBDIR}/libTarnSmp.so)
endif()

# Installed programs and libraries find the shared libraries in the installed
# library folder, never in the build tree.
# They are built with the run path they are installed with: CMake would
# otherwise pad a build-tree run path with an empty entry (room to edit it
# on install), and the loader takes an empty entry for the current folder,
# so that a program started there would load a library found there. In the
# build tree smptool finds its libraries beside it ($ORIGIN); installed, in
# the library folder first.
if(NOT WIN32)
  file(RELATIVE_PATH tarnLibFromBin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(smptool PROPERTIES INSTALL_RPATH "$ORIGIN/${tarnLibFromBin};$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  set_target_properties(TarnSmp TarnKrn TarnFax TarnWin PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
endif()

# --- programs and run-time libraries -------------------------------------
install(TARGETS smptool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# smptool's PDF writer, loaded when it first writes a PDF: from the library
# folder natively, from beside smptool.exe on Windows, as DLLs are found.
if(WIN32)
  install(TARGETS smptool_pdf LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  set_target_properties(smptool_pdf smptool_images PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS smptool_pdf smptool_images LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
set(tarnRuntimeLibraries TarnSmp TarnFax)
if(NOT WIN32)
  # The Windows services stand-in; on Windows they are the system's.
  list(APPEND tarnRuntimeLibraries TarnWin)
endif()
install(TARGETS ${tarnRuntimeLibraries}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# --- the host runtime, as the package TarnSmp ----------------------------
# Exported under short names: TarnSmp::Host and what it links.
set_target_properties(TarnHost PROPERTIES EXPORT_NAME Host)
set_target_properties(TarnCodecDecoder PROPERTIES EXPORT_NAME CodecDecoder)
set_target_properties(TarnCodecTables PROPERTIES EXPORT_NAME CodecTables)
# The encoder too, since the installed toolkit/codec/ccitt.h declares it.
set_target_properties(TarnCodecEncoder PROPERTIES EXPORT_NAME CodecEncoder)
set_target_properties(TarnKrn PROPERTIES EXPORT_NAME Kernel)
set_target_properties(TarnKrnImport PROPERTIES EXPORT_NAME KernelImport)
set(tarnExported TarnHost TarnCodecDecoder TarnCodecEncoder TarnCodecTables TarnKrn TarnKrnImport)
if(WIN32)
  # The host links the kernel library by ordinal through an import library
  # made in the build tree; installed, it links the installed copy.
  get_target_property(tarnKernelOrdinals TarnKrnOrdinals INTERFACE_LINK_LIBRARIES)
  get_filename_component(tarnKernelOrdinalsName ${tarnKernelOrdinals} NAME)
  set_target_properties(TarnKrnOrdinals PROPERTIES
    EXPORT_NAME KernelOrdinals
    INTERFACE_LINK_LIBRARIES
      "$<BUILD_INTERFACE:${tarnKernelOrdinals}>;$<INSTALL_INTERFACE:$<INSTALL_PREFIX>/${CMAKE_INSTALL_LIBDIR}/${tarnKernelOrdinalsName}>")
  list(APPEND tarnExported TarnKrnOrdinals)
  get_target_property(tarnFaxOrdinals TarnFaxOrdinals INTERFACE_LINK_LIBRARIES)
  install(FILES ${tarnKernelOrdinals} ${tarnFaxOrdinals} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS ${tarnExported} EXPORT TarnSmpTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${TARN_INSTALL_INCLUDEDIR})
install(EXPORT TarnSmpTargets NAMESPACE TarnSmp:: DESTINATION ${TARN_INSTALL_CMAKEDIR})

# The headers a host includes, and the ones they include in turn.
install(FILES ${PROJECT_SOURCE_DIR}/abi/toolkit_abi.h DESTINATION ${TARN_INSTALL_INCLUDEDIR}/abi)
# The memory loader and the row functions are the host runtime's own plumbing,
# which the module reaches through the request records: not installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/toolkit/hostlib/ DESTINATION ${TARN_INSTALL_INCLUDEDIR}/toolkit/hostlib
  FILES_MATCHING PATTERN "*.h" PATTERN "memory_loader.h" EXCLUDE PATTERN "row_functions.h" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/toolkit/codec/ccitt.h ${PROJECT_SOURCE_DIR}/toolkit/codec/ccitt_prove.h
  ${PROJECT_SOURCE_DIR}/toolkit/codec/packbits.h
  DESTINATION ${TARN_INSTALL_INCLUDEDIR}/toolkit/codec)
# The table of codings, and the SMP format's codes and limits it names (the
# format's constants alone: the module's header code, module/smp_header.h,
# is the module's own and exported by no library).
install(FILES ${PROJECT_SOURCE_DIR}/toolkit/codings/codings.h DESTINATION ${TARN_INSTALL_INCLUDEDIR}/toolkit/codings)
install(FILES ${PROJECT_SOURCE_DIR}/module/smp_format.h DESTINATION ${TARN_INSTALL_INCLUDEDIR}/module)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarnSmpConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TarnSmpConfig.cmake
  INSTALL_DESTINATION ${TARN_INSTALL_CMAKEDIR}
  PATH_VARS TARN_MODULE_INSTALL_PATH)
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TarnSmpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TarnSmpConfig.cmake ${PROJECT_BINARY_DIR}/package/TarnSmpConfigVersion.cmake
  DESTINATION ${TARN_INSTALL_CMAKEDIR})

# pkg-config: the static libraries in link order, then what they need. The
# file finds the prefix from its own folder, so the tree can be moved.
file(RELATIVE_PATH TARN_PC_PREFIX_FROM_PCFILEDIR /prefix/${TARN_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" TARN_PC_PREFIX_FROM_PCFILEDIR "${TARN_PC_PREFIX_FROM_PCFILEDIR}")
if(WIN32)
  string(REGEX REPLACE "^lib(.*)\\.a$" "\\1" tarnKernelOrdinalsLib ${tarnKernelOrdinalsName})
  set(TARN_PC_LIBS "-L\${libdir} -lTarnHost -lTarnCodecDecoder -lTarnCodecEncoder -lTarnCodecTables -l${tarnKernelOrdinalsLib}")
else()
  set(TARN_PC_LIBS "-L\${libdir} -Wl,-rpath,\${libdir} -lTarnHost -lTarnCodecDecoder -lTarnCodecEncoder -lTarnCodecTables -lTarnKrn")
  foreach(lib IN LISTS CMAKE_DL_LIBS)
    string(APPEND TARN_PC_LIBS " -l${lib}")
  endforeach()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnsmp-host.pc.in ${PROJECT_BINARY_DIR}/package/tarnsmp-host.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tarnsmp-host.pc DESTINATION ${TARN_INSTALL_PKGCONFIGDIR})

# --- documents ------------------------------------------------------------
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pages in a docs/ folder beside it, so that the links between them hold.
file(GLOB tarnDocPages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${tarnDocPages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/smptool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# --- the desktop ----------------------------------------------------------
# SMP as a file type of its own (share/mime/packages, for update-mime-database)
# and smptool as its thumbnailer (share/thumbnailers, where file managers look).
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/tarnsmp.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/smptool.thumbnailer
          DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()
