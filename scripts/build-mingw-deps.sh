#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the libraries smptool.exe needs for PNG, TIFF and PDF with
# MinGW-w64 (i686), from Debian's own source packages at the versions the
# native build uses: libjpeg-turbo, libpng, libtiff and qpdf (zlib is
# Debian's MinGW package, libz-mingw-w64-dev). They are static libraries, so
# smptool.exe and its PDF plugin carry them and a Windows user needs no
# further DLL.
#
# The installed libraries are cached outside any build folder, in
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tarnsmp/mingw-deps/<hash>
# where <hash> covers this script, the compiler and every source version, so
# a second run only checks the versions and takes seconds. The last line the
# script prints is that folder.
#
#   scripts/build-mingw-deps.sh            builds what is missing, prints the folder
#   scripts/build-mingw-deps.sh --find     prints the folder if it is built, else fails
set -euo pipefail
cd "$(dirname "$0")/.."

mode=build
[ "${1:-}" = "--find" ] && mode=find

readonly HOST=i686-w64-mingw32
readonly CC="$HOST-gcc-posix" CXX="$HOST-g++-posix"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tarnsmp/mingw-deps"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

say() { echo "build-mingw-deps: $*" >&2; }
fail() {
  say "$*"
  exit 1
}

# The source package and version of an installed native package, so that
# Windows gets exactly the library the Linux build uses.
source_of() {
  local package=$1 line
  line=$(dpkg-query -W -f='${source:Package}=${source:Version}' "$package" 2>/dev/null) ||
    fail "$package is not installed; run scripts/install-deps.sh --windows first"
  echo "$line"
}

command -v "$CXX" >/dev/null || fail "$CXX is missing; run scripts/install-deps.sh --windows first"
sources=(
  "$(source_of libjpeg62-turbo-dev)"
  "$(source_of libpng-dev)"
  "$(source_of libtiff-dev)"
  "$(source_of libqpdf-dev)"
)
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev 2>/dev/null) ||
  fail "libz-mingw-w64-dev is not installed; run scripts/install-deps.sh --windows first"

key=$(
  {
    cat "$0"
    "$CXX" --version | head -n 1
    printf '%s\n' "${sources[@]}" "libz-mingw-w64=$zlib_version"
  } | sha256sum | cut -c1-16
)
prefix="$cache_root/$key"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
[ "$mode" = find ] && fail "the MinGW libraries are not built yet; run scripts/build-mingw-deps.sh"

mkdir -p "$cache_root"
# One builder at a time; a second one waits and then finds the result.
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
# What a builder that was stopped left behind.
for folder in "$cache_root"/*/; do
  [ -f "$folder/.complete" ] || rm -rf "$folder"
done

# --- the source packages -----------------------------------------------------
# apt-get source needs deb-src entries. They are made from the machine's own
# Debian sources (the same mirrors, suites and keys), in a file of their own.
deb_src_list=/etc/apt/sources.list.d/tarnsmp-deb-src.sources
if ! apt-cache showsrc "${sources[0]%%=*}" 2>/dev/null | grep -q '^Package:'; then
  say "adding deb-src entries beside the Debian sources in $deb_src_list"
  entries=$(
    # deb822 files: each stanza whose Types is deb, as deb-src.
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] && [ "$file" != "$deb_src_list" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           { n = split($0, lines, "\n"); binary = 0; stanza = ""
             for (i = 1; i <= n; i++) {
               if (lines[i] ~ /^Types:[ \t]*deb[ \t]*$/) { lines[i] = "Types: deb-src"; binary = 1 }
               stanza = stanza (i > 1 ? "\n" : "") lines[i]
             }
             if (binary && stanza ~ /debian/) print stanza }' "$file"
    done
    # one-line lists: each "deb" line as a deb822 stanza.
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$file" ] || continue
      awk '$1 == "deb" && /debian/ {
             options = ""; i = 2
             if ($2 ~ /^\[/) { while ($i !~ /\]$/) { options = options " " $i; i++ } options = options " " $i; i++ }
             printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
             for (j = i + 2; j <= NF; j++) printf " %s", $j
             if (options ~ /signed-by=/) { match(options, /signed-by=[^] ]+/); printf "\nSigned-By: %s", substr(options, RSTART + 10, RLENGTH - 10) }
             printf "\n\n" }' "$file"
    done
  )
  [ -n "$entries" ] || fail "no Debian entry in /etc/apt/sources.list or /etc/apt/sources.list.d/ to make deb-src from"
  printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$deb_src_list" >/dev/null
  # Only the new entries are fetched; the other lists stay as they are.
  "${sudo_cmd[@]}" apt-get update -q -o Dir::Etc::sourcelist="$deb_src_list" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0 >&2
fi

work=$(mktemp -d "$cache_root/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Installed in place (pkg-config and CMake files name their folder), marked
# complete only at the end; an unfinished one is started again.
staging=$prefix
rm -rf "$staging"
mkdir -p "$work/src" "$staging"
# fetch NAME=VERSION: downloads and unpacks that source package. When the
# mirror no longer has that exact revision (a security update whose files it
# does not keep), the newest other Debian revision of the same upstream
# version it has; the one used is written to versions.txt.
fetched=()
fetch() {
  local name=${1%%=*} wanted=${1#*=} upstream version
  upstream=${wanted#*:}
  upstream=${upstream%-*}
  for version in "$wanted" $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -r -V); do
    [ "$version" = "$wanted" ] || [[ "${version#*:}" == "$upstream"-* ]] || continue
    if (cd "$work/src" && apt-get source -q --download-only "$name=$version" >"$work/fetch-$name.log" 2>&1); then
      [ "$version" = "$wanted" ] || say "$name $wanted is not on the mirror; using $version"
      (cd "$work/src" && dpkg-source -x --no-check "${name}_${version#*:}.dsc" "$name-src" >"$work/unpack-$name.log") ||
        fail "unpacking $name $version failed"
      fetched+=("$name=$version")
      return 0
    fi
  done
  tail -n 5 "$work/fetch-$name.log" >&2
  fail "no source of $name $upstream on the mirror"
}
for spec in "${sources[@]}"; do
  say "fetching $spec"
  fetch "$spec"
done
source_dir() { echo "$work/src/${1%%=*}-src"; }

# A toolchain file of the script's own, so the cache depends on nothing else.
cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER $HOST-windres)
set(CMAKE_FIND_ROOT_PATH $staging /usr/$HOST)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
export PKG_CONFIG_LIBDIR="$staging/lib/pkgconfig:/usr/$HOST/lib/pkgconfig"
export PKG_CONFIG_PATH=""
jobs=$(($(nproc) < 8 ? $(nproc) : 8))

# cmake_build NAME SOURCE [TARGET...] -- [CMAKE OPTIONS]: configures, builds
# the targets (all when none are named) and installs into the staging folder.
cmake_build() {
  local name=$1 src=$2 targets=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    targets+=(--target "$1")
    shift
  done
  shift
  say "building $name"
  cmake -S "$src" -B "$work/build-$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$staging" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 || {
    tail -n 40 "$work/$name.log" >&2
    fail "configuring $name failed"
  }
  cmake --build "$work/build-$name" -j "$jobs" "${targets[@]}" >>"$work/$name.log" 2>&1 || {
    tail -n 40 "$work/$name.log" >&2
    fail "building $name failed"
  }
}
install_all() { cmake --install "$work/build-$1" >>"$work/$1.log" 2>&1 || fail "installing $1 failed"; }

jpeg_src=$(source_dir "${sources[0]}")
png_src=$(source_dir "${sources[1]}")
tiff_src=$(source_dir "${sources[2]}")
qpdf_src=$(source_dir "${sources[3]}")

# libjpeg-turbo without its SIMD code, which needs nasm: the C code decodes
# to the same pixels.
# Its own install rules take a relative library folder as relative to the
# working folder.
cmake_build jpeg "$jpeg_src" -- -DCMAKE_INSTALL_LIBDIR="$staging/lib" -DENABLE_SHARED=OFF \
  -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
install_all jpeg

cmake_build png "$png_src" -- -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
install_all png

# libtiff with the codecs of its own and those of zlib and libjpeg.
cmake_build tiff "$tiff_src" -- -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Dpixarlog=ON -Dlibdeflate=OFF -Djbig=OFF -Dlerc=OFF \
  -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF
install_all tiff

# qpdf with its built-in crypto provider only, so no TLS library comes
# along; the library and its headers alone, not its tools and tests.
# Its configure checks link "Advapi32", a name only a case-blind file system
# finds; MinGW's library is libadvapi32.a.
mkdir -p "$work/system-libs"
ln -s "/usr/$HOST/lib/libadvapi32.a" "$work/system-libs/libAdvapi32.a"
cmake_build qpdf "$qpdf_src" libqpdf -- -DCMAKE_EXE_LINKER_FLAGS="-L$work/system-libs" -DREQUIRE_CRYPTO_NATIVE=ON -DUSE_IMPLICIT_CRYPTO=OFF \
  -DBUILD_STATIC_LIBS=ON -DBUILD_DOC=OFF -DINSTALL_MANUAL=OFF -DINSTALL_EXAMPLES=OFF
for component in lib dev; do
  cmake --install "$work/build-qpdf" --component "$component" >>"$work/qpdf.log" 2>&1 ||
    fail "installing qpdf ($component) failed"
done

# The licences that go into the Windows archive with the libraries.
mkdir -p "$staging/licences"
for spec in "${sources[@]}"; do
  name=${spec%%=*}
  cp "$(source_dir "$spec")/debian/copyright" "$staging/licences/$name.txt"
done
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$staging/licences/zlib.txt"
printf '%s\n' "${fetched[@]}" "libz-mingw-w64=$zlib_version" >"$staging/versions.txt"
touch "$staging/.complete"
say "built into $prefix"
echo "$prefix"
