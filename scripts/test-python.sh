#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package as a user installs it: a fresh virtual environment over
# Debian's Python (/usr/bin/python3, with Debian's Pillow and NumPy), the
# package installed into it with pip, offline, from ./python, and its tests
# run against the installed copy (smptool from the native build makes their
# reference files).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
venv=$root/build/python-venv

cmake --preset default >/dev/null
cmake --build --preset default --target smptool

rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation --no-deps "$root/python"

# From a folder outside the sources, so that the installed package is the one imported.
cd "$venv"
installed=$("$venv/bin/python" -c 'import tarnsmp; print(tarnsmp.__file__)')
[[ $installed == "$venv"/lib/* ]] || { echo "test-python.sh: imported $installed, not the installed package" >&2; exit 1; }
TARNSMP_SMPTOOL=$root/build/default/bin/smptool "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
