#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package as users install it, every way pip does: from the
# checkout (./python), from an sdist made there, from a wheel, and editable
# (pip install -e). Each goes into a fresh virtual environment over Debian's
# Python (/usr/bin/python3, with Debian's Pillow and NumPy), offline, and the
# package's tests run against what was installed; an editable install is
# then uninstalled, and must leave nothing in the sources. The tests need
# nothing else; smptool from the native build is given to them as a second
# opinion on their words.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/python-installs

cmake --preset default >/dev/null
cmake --build --preset default --target smptool

rm -rf "$work"
mkdir -p "$work"
# pip's builds run CMake in temporary folders of their own; leave cores to others.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}

fail() {
  echo "test-python.sh: $*" >&2
  exit 1
}

# What the sources hold before any install: an install may add nothing there.
sources_state() { git -C "$root" status --porcelain --ignored -- python; }
before=$(sources_state)

fresh_venv() {
  local venv=$1
  rm -rf "$venv"
  /usr/bin/python3 -m venv --system-site-packages "$venv"
}

# run_tests VENV ROUTE: the tests, from a folder outside the sources, so that
# the installed package is the one imported.
run_tests() {
  local venv=$1 route=$2
  echo "== tarnsmp installed $route"
  (
    cd "$venv"
    "$venv/bin/python" -c 'import tarnsmp, tarnsmp._native; print(tarnsmp.__file__, tarnsmp._native.__file__)'
    TARNSMP_SMPTOOL=$root/build/default/bin/smptool PYTHONDONTWRITEBYTECODE=1 TARNSMP_INSTALL_ROUTE=$route \
      "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
  )
}

native_of() { (cd "$1" && "$1/bin/python" -c 'import tarnsmp._native as n; print(n.__file__)'); }

# From the checkout.
venv=$work/checkout
fresh_venv "$venv"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation --no-deps "$root/python"
[[ $(native_of "$work/checkout") == "$work"/checkout/lib/* ]] || fail "the checkout's install is not the one imported"
run_tests "$work/checkout" checkout

# From an sdist: it carries the C++ sources, and builds from them alone
# (unpacked far from the repository).
(cd "$root/python" && /usr/bin/python3 setup.py -q sdist -d "$work/dist" >/dev/null)
sdist=$(echo "$work"/dist/tarnsmp-*.tar.gz)
listing=$(tar -tzf "$sdist")
grep -q '/source/module/smp_format.h$' <<<"$listing" || fail "the sdist does not carry the C++ sources"
fresh_venv "$work/sdist"
"$work/sdist/bin/pip" install --quiet --no-index --no-build-isolation --no-deps "$sdist"
run_tests "$work/sdist" sdist

# From a wheel: it carries the licence and the libraries.
fresh_venv "$work/wheel"
"$work/wheel/bin/pip" wheel --quiet --no-index --no-build-isolation --no-deps -w "$work/dist" "$root/python"
wheel=$(echo "$work"/dist/tarnsmp-*.whl)
/usr/bin/python3 - "$wheel" <<'PY' || fail "the wheel lacks its licence or libraries"
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
assert any(name.endswith(".dist-info/LICENSE") for name in names), names
assert "tarnsmp/.libs/libTarnSmp.so" in names, names
PY
"$work/wheel/bin/pip" install --quiet --no-index --no-build-isolation --no-deps "$wheel"
run_tests "$work/wheel" wheel

# Editable: the sources are imported, the native part is site-packages'.
fresh_venv "$work/editable"
"$work/editable/bin/pip" install --quiet --no-index --no-build-isolation --no-deps -e "$root/python"
[[ $(native_of "$work/editable") == "$work"/editable/lib/*/tarnsmp.native/* ]] ||
  fail "the editable install's native part is not in site-packages"
run_tests "$work/editable" editable
"$work/editable/bin/pip" uninstall --quiet --yes tarnsmp
[[ $(sources_state) == "$before" ]] || fail "an install left files in the sources: $(sources_state)"
leftover=$(find "$work/editable/lib" -maxdepth 3 -name 'tarnsmp*' -print)
[[ -z $leftover ]] || fail "pip uninstall left $leftover"
echo "test-python.sh: every install route passed"
