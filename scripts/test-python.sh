#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package as a user installs it: a fresh virtual environment over
# Debian's Python (/usr/bin/python3, with Debian's Pillow and NumPy), the
# package installed into it with pip, offline, from ./python, and its tests
# run against the installed copy. The tests need nothing else; smptool from
# the native build is given to them as a second opinion on their words.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
venv=$root/build/python-venv

cmake --preset default >/dev/null
cmake --build --preset default --target smptool

rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
# pip's build runs CMake in a temporary folder of its own; leave cores to others.
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8} \
  "$venv/bin/pip" install --quiet --no-index --no-build-isolation --no-deps "$root/python"
if [[ -e $root/python/build ]]; then
  echo "test-python.sh: the install left a build folder in the sources (python/build)" >&2
  exit 1
fi

# From a folder outside the sources, so that the installed package is the one imported.
cd "$venv"
installed=$("$venv/bin/python" -c 'import tarnsmp; print(tarnsmp.__file__)')
[[ $installed == "$venv"/lib/* ]] || { echo "test-python.sh: imported $installed, not the installed package" >&2; exit 1; }
TARNSMP_SMPTOOL=$root/build/default/bin/smptool PYTHONDONTWRITEBYTECODE=1 \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
