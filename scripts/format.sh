#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Formats every C++ source of the repository in the house style (.clang-format).
# With --check, changes nothing and reports the files that are not formatted,
# exiting with 1 when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=${CLANG_FORMAT:-}
if [ -z "$formatter" ]; then
  for candidate in clang-format clang-format-14 clang-format-15 clang-format-16; do
    if command -v "$candidate" >/dev/null 2>&1; then formatter=$candidate; break; fi
  done
fi
if [ -z "$formatter" ]; then
  echo "format.sh: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  "$formatter" --dry-run --Werror "${sources[@]}"
else
  "$formatter" -i "${sources[@]}"
fi
