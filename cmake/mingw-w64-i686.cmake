# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with MinGW-w64. The posix thread model is the
# one whose C++ library has std::mutex and std::thread; everything is linked
# statically (libgcc, libstdc++ and winpthreads, each only as far as it is
# used), so the binaries import only the system's DLLs besides our own
# libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_DLLTOOL i686-w64-mingw32-dlltool)
set(TARN_OBJDUMP i686-w64-mingw32-objdump)
set(TARN_OBJCOPY i686-w64-mingw32-objcopy)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every function and datum in a section of its own, so that the shipped
# binaries keep only what is called (tarn_shipped_binary links them with
# --gc-sections).
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
# Release builds keep their debug information, for the separate debug files,
# and use -O2: at -O3 g++ 12 warns falsely inside libstdc++'s headers.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -g -DNDEBUG" CACHE STRING "Flags of Release builds")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
