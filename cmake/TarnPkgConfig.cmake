# SPDX-License-Identifier: MIT
# tarn_pkg_config(PREFIX MODULE): the outside library MODULE as the imported
# target PkgConfig::PREFIX, found by pkg-config.
#
# Natively that is Debian's shared library. The Windows build links the
# static libraries cross-built from Debian's sources by
# scripts/build-mingw-deps.sh (TARN_MINGW_DEPS_DIR, see TarnWindows.cmake),
# so the target carries everything a static link needs (pkg-config --static)
# and smptool.exe needs no DLL of theirs.
find_package(PkgConfig REQUIRED)

function(tarn_pkg_config prefix module)
  if(TARGET PkgConfig::${prefix})
    return()
  endif()
  if(NOT WIN32)
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
    return()
  endif()
  # Only the cross-built libraries and MinGW's own (zlib) are seen.
  set(ENV{PKG_CONFIG_LIBDIR} "${TARN_MINGW_DEPS_DIR}/lib/pkgconfig:${TARN_MINGW_SYSROOT}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  pkg_check_modules(${prefix} REQUIRED ${module})
  add_library(PkgConfig::${prefix} INTERFACE IMPORTED GLOBAL)
  set_target_properties(PkgConfig::${prefix} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${prefix}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${prefix}_STATIC_CFLAGS_OTHER}"
    INTERFACE_LINK_DIRECTORIES "${${prefix}_STATIC_LIBRARY_DIRS}"
    INTERFACE_LINK_LIBRARIES "${${prefix}_STATIC_LIBRARIES}")
endfunction()
