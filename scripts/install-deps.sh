#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and testing need, from Debian's packages. Safe to run
# again: packages already present are left alone.
set -euo pipefail

# --windows adds the MinGW-w64 cross compiler and Wine (32-bit, so the i386
# architecture is enabled first), MinGW's zlib, and what
# scripts/build-mingw-deps.sh needs to fetch and unpack Debian's sources of
# the other libraries smptool.exe links; NSIS for the installer, and the
# locale sources that the archive's test makes a Russian locale from.
windows=false
[ "${1:-}" = "--windows" ] && windows=true

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev googletest libbenchmark-dev
  libcli11-dev
  libtiff-dev libtiff-tools libpng-dev
  libqpdf-dev qpdf poppler-utils ghostscript img2pdf mupdf-tools python3-pikepdf ocrmypdf
  mgetty-fax netpbm  # pbm2g3, g32pbm, pbmtog3, g3topbm: public fax coders the G3 tests read
  strace python3
  man-db groff-base
  shared-mime-info libglib2.0-bin xdg-utils libfile-mimeinfo-perl netpbm file
  slurm-wlm slurmctld slurmd munge
  nlohmann-json3-dev
  clang libclang-rt-14-dev clang-format
  python3-dev python3-venv python3-setuptools python3-wheel pybind11-dev
  python3-pil python3-numpy python3-pytest mypy
)
if $windows; then
  packages+=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 libz-mingw-w64-dev
    libjpeg62-turbo-dev dpkg-dev unzip nsis locales)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
    "${sudo_cmd[@]}" apt-get update -q
  fi
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
