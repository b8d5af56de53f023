# SPDX-License-Identifier: MIT
# The project's warnings, errors in every build.
function(tarn_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnon-virtual-dtor
    -Wold-style-cast -Wundef -Werror)
  # g++ 12 at -O3 (Release) reports uses of uninitialised memory and
  # overlapping copies inside std::optional and std::string moves, and copies
  # past the end of a vector that std::vector::insert cannot make (GCC bugs
  # 105562, 105329, 107852): kept as warnings there, not errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-error=maybe-uninitialized -Wno-error=restrict
      -Wno-error=array-bounds>)
  endif()
endfunction()
