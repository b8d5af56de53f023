# SPDX-License-Identifier: MIT
# Warnings on, and errors, for the project's own code.
function(tarn_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnon-virtual-dtor
    -Wold-style-cast -Wundef -Werror)
endfunction()
