#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows release archive as a user meets it: unpacked into a fresh,
# empty Wine prefix (nothing installed, no build folder on any path), then
# smptool.exe from it identifies the samples and converts them into every
# format (scripts/convert-samples.sh). The outputs are copied to
# build/win32/archive-outputs/, which scripts/compare-builds.sh compares byte
# for byte with what the native build writes from the same samples.
# Run after `cmake --build --preset win32` (scripts/test-windows.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build --preset win32 --target package >/dev/null
archives=(build/win32/release/TarnSmp-*-win32.zip)
[ ${#archives[@]} -eq 1 ] || {
  echo "test-windows-archive: expected one archive in build/win32/release, found ${#archives[@]}" >&2
  exit 1
}
archive=${archives[0]}

source scripts/wine-prefix.sh
# A DLL that cannot be found is an error Wine reports (err:module).
export WINEDEBUG="-all,err+module"
# Unpacked where a person whose name is not ASCII keeps downloads, in a
# folder whose path is past 260 characters: accented, Cyrillic and CJK names.
home="$WINEPREFIX/drive_c/users/José/Загрузки/下载 $(printf 'x%.0s' {1..90})/$(printf 'y%.0s' {1..90})"
mkdir -p "$home"
unzip -q "$archive" -d "$home"
root="$home/$(basename "$archive" .zip)"
log="$WINEPREFIX/wine-errors.log"
# In the Western code page (Wine's own, with no locale set), then in the
# Russian one: the outputs are the same, and the same as Linux's. Wine takes
# the code page from the Unix locale, made here for this run alone (LOCPATH),
# so that its names stay UTF-8 on the Unix side.
LOCPATH="$WINEPREFIX/locales"
export LOCPATH
mkdir -p "$LOCPATH"
localedef -i ru_RU -f UTF-8 "$LOCPATH/ru_RU.UTF-8"
outputs=build/win32/archive-outputs
rm -rf "$outputs" "$outputs-cp1251"
for locale in "" ru_RU.UTF-8; do
  LC_ALL=$locale scripts/convert-samples.sh "$root" wine "$root/bin/smptool.exe" 2> >(tee "$log" >&2)
  if grep -q "err:module" "$log"; then
    echo "test-windows-archive: Wine could not load everything smptool.exe needs from the archive" >&2
    exit 1
  fi
  cp -r "$root/out" "$outputs${locale:+-cp1251}"
done

# cmd.exe hands wildcards over unexpanded: smptool.exe expands them itself.
listed=$(cd "$root" && wine bin/smptool.exe info 'samples\archive\letters\*.smp' | grep -c '\.smp ' || true)
if [ "$listed" -ne 3 ]; then
  echo "test-windows-archive: smptool.exe info samples\archive\letters\*.smp listed $listed files, not 3" >&2
  exit 1
fi

# And names outside ASCII, in the pattern and in what it matches.
mkdir -p "$root/Ïle"
cp "$root/samples/sample.smp" "$root/Ïle/файл-1.smp"
cp "$root/samples/sample.smp" "$root/Ïle/файл-2.smp"
matched=$(cd "$root" && wine bin/smptool.exe info 'Ïle\файл-*.smp' | tr -d '\r' | awk 'NR > 1 {print $1}')
if [ "$matched" != $'Ïle\\файл-1.smp\nÏle\\файл-2.smp' ]; then
  echo "test-windows-archive: smptool.exe info 'Ïle\файл-*.smp' listed: $matched" >&2
  exit 1
fi

echo "test-windows-archive: $(basename "$archive") works unpacked in an empty Wine prefix; outputs in $outputs"
