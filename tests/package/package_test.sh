#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed package as another program meets it: installs the build into
# a fresh prefix, compiles every installed header alone against it, checks
# that each function they declare is in an installed library (with CLANGXX,
# when given), checks that man finds and renders smptool's manual page and
# that the docs are there, builds examples/smp_describe against it twice
# (CMake's find_package and pkg-config), runs both and the installed smptool
# on the bundled sample, and checks what they print against the sample's known
# size and against a pixel count taken from smptool's PBM of it.
#
#   package_test.sh BUILD SOURCE WORK CMAKE CXX GENERATOR MAKE_PROGRAM PKG_CONFIG [CLANGXX]
set -euo pipefail
build=$1 source=$2 work=$3 cmake=$4 cxx=$5 generator=$6 make_program=$7 pkg_config=$8 clangxx=${9:-}
prefix=$work/prefix
sample=$source/samples/sample.smp
example=$source/examples/smp_describe
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
# Nothing from the build tree may help the installed programs.
unset LD_LIBRARY_PATH

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install (see $work/install.log)"

# Installed binaries find their libraries in the prefix, never in the build tree.
for binary in "$prefix"/bin/smptool "$prefix"/lib/*.so; do
    runpath=$(readelf -d "$binary" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
    [[ $runpath == *'$ORIGIN'* && $runpath != *"$build"* ]] || fail "$binary has run path '$runpath'"
done

# The manual page: man-db finds it from PATH alone (../share/man beside a bin/
# on PATH), and groff renders it without a warning.
page=$(env -u MANPATH PATH="$prefix/bin:$PATH" man -w smptool) || fail "man -w smptool finds no page in $prefix"
[[ $page == "$prefix/share/man/man1/smptool.1" ]] || fail "man -w smptool found $page, not the installed page"
warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff cannot render $page: $warnings"
[[ -z $warnings ]] || fail "$page renders with warnings:
$warnings"
# The pages the installed README links, beside it.
for doc in "$source"/docs/*.md; do
    cmp -s "$doc" "$prefix/share/doc/TarnSmp/docs/${doc##*/}" || fail "${doc##*/} is not installed in share/doc/TarnSmp/docs"
done
cmp -s "$source/README.md" "$prefix/share/doc/TarnSmp/README.md" || fail "README.md is not installed in share/doc/TarnSmp"

# Every installed header compiles on its own with nothing but the install's
# include folder: none needs a header that is not installed, or one that its
# includer happened to include first.
include=$prefix/include/tarnsmp
mapfile -t headers < <(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
(( ${#headers[@]} > 0 )) || fail "no headers installed in $include"
mkdir -p "$work/headers"
for header in "${headers[@]}"; do
    unit=$work/headers/${header//\//_}.cpp
    printf '#include "%s"\n' "$header" >"$unit"
    "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wshadow -Werror -I"$include" "$unit" 2>"$unit.log" ||
        fail "$header does not compile alone against the install: $(head -n 5 "$unit.log")"
done

# Every function the installed headers declare without defining is defined
# by an installed library, so that what compiles against the install links.
if [[ -n $clangxx ]]; then
    printf '#include "%s"\n' "${headers[@]}" >"$work/headers/all.cpp"
    {
        for library in "$prefix"/lib/*.a; do nm --defined-only -P "$library"; done
        for library in "$prefix"/lib/*.so; do nm -D --defined-only -P "$library"; done
    } | awk 'NF >= 2 && $1 !~ /:$/ { print $1 }' | sort -u >"$work/headers/symbols"
    unexported=$("$clangxx" -std=c++20 -fsyntax-only -Xclang -ast-dump=json -I"$include" "$work/headers/all.cpp" |
        python3 "$source/tests/package/unexported_declarations.py" "$include" "$work/headers/symbols") ||
        fail "installed headers declare functions that no installed library defines:
$unexported"
    checked="${#headers[@]} headers compile alone and declare only installed functions"
else
    checked="${#headers[@]} headers compile alone (no clang++: their functions not checked against the libraries)"
fi

# The package's version is the repository's one number.
version=$(<"$source/VERSION")

# The installed smptool finds the installed module by itself.
info=$("$prefix/bin/smptool" info "$sample") || fail "installed smptool info failed: $info"
grep -Eq "sample\.smp.*128[^0-9]+64[^0-9].*Uncompress" <<<"$info" || fail "smptool info printed: $info"

# The black pixels of the sample, from smptool's PBM: its raster is the file's
# last 16 x 64 bytes (128 pixels a row, no padding bits).
"$prefix/bin/smptool" convert "$sample" "$work/sample.pbm" || fail "installed smptool convert failed"
black=$(tail -c $((16 * 64)) "$work/sample.pbm" | od -An -v -tu1 |
        awk '{ for (i = 1; i <= NF; ++i) for (b = $i; b > 0; b = int(b / 2)) n += b % 2 } END { print n + 0 }')
(( black > 0 )) || fail "the sample's PBM has no black pixels"
expected="$sample: 128 x 64 pixels, Uncompress, 1024 bytes of image data
$sample: $black black pixels"

# expect_example PROGRAM [MODULE]: the program describes the sample exactly,
# and refuses a file that is not SMP with status 1.
expect_example() {
    local program=$1
    shift
    local output
    output=$("$program" "$sample" "$@") || fail "$program failed: $output"
    [[ $output == "$expected" ]] || fail "$program printed
$output
instead of
$expected"
    local status=0
    output=$("$program" "$source/README.md" "$@" 2>&1) || status=$?
    [[ $status == 1 && $output == *"not an SMP file"* ]] || fail "$program on a text file: status $status, '$output'"
}

# CMake: find_package(TarnSmp) and TarnSmp::Host; the module's path comes
# from the package.
"$cmake" -S "$example" -B "$work/cmake-build" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wshadow -Werror" >"$work/cmake-build.log" 2>&1 ||
    fail "configuring the example (see $work/cmake-build.log)"
"$cmake" --build "$work/cmake-build" >>"$work/cmake-build.log" 2>&1 || fail "building the example (see $work/cmake-build.log)"
expect_example "$work/cmake-build/smp_describe"

# pkg-config: one compiler command, the module's path given on the command line.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
flags=$("$pkg_config" --cflags --libs tarnsmp-host) || fail "pkg-config knows no tarnsmp-host"
[[ $("$pkg_config" --modversion tarnsmp-host) == "$version" ]] ||
    fail "pkg-config's tarnsmp-host is version $("$pkg_config" --modversion tarnsmp-host), not $version"
module=$("$pkg_config" --variable=module tarnsmp-host)
[[ -f $module ]] || fail "pkg-config's module $module does not exist"
mkdir -p "$work/pkg-config-build"
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++17 -Wall -Wextra -Wshadow -Werror "$example/main.cpp" $flags -o "$work/pkg-config-build/smp_describe" ||
    fail "building the example with: $flags"
expect_example "$work/pkg-config-build/smp_describe" "$module"

echo "package $version: installed into $prefix, $checked, example built with CMake and with pkg-config, $black black pixels"
