#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer as an administrator deploys it: installed silently
# (/S) into a fresh, empty Wine prefix, smptool is on PATH for a new cmd and
# converts a sample, .smp is an "SMP image" with smptool's convert as its
# action, the Start menu holds the manual and the README; then the silent
# uninstall leaves nothing of it: no file, shortcut, registry key or PATH
# entry. Run after `cmake --build --preset win32` (scripts/test-windows.sh
# does).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build --preset win32 --target package >/dev/null
installers=(build/win32/release/TarnSmp-*-win32.exe)
[ ${#installers[@]} -eq 1 ] && [ -f "${installers[0]}" ] || {
  echo "test-windows-installer: expected one installer in build/win32/release (is nsis installed?)" >&2
  exit 1
}
installer=$(realpath "${installers[0]}")

source scripts/wine-prefix.sh
fail() {
  echo "test-windows-installer: $*" >&2
  exit 1
}
# A snapshot of everything an installer could touch: the files under
# drive_c and the registry's software keys. Left out: the temporary folder,
# where an NSIS uninstaller runs a copy of itself that Windows removes at the
# next start, and Wine's own bookkeeping (Software\Wine: the Linux desktop
# entries its menu builder made for the Start menu's shortcuts).
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path './users/*/Temp' -prune -o -print | LC_ALL=C sort)
  for hive in HKLM HKCU; do
    wine reg export "$hive\\Software" "$WINEPREFIX/$hive.reg" /y >/dev/null 2>&1 || true
    iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/$hive.reg" | tr -d '\r' | grep -v '^$' |
      awk '/^\[/ { wine = ($0 ~ /^\[HKEY_[A-Z_]+\\Software\\Wine(\\|\])/) } !wine' || true
  done
  wine reg query 'HKCU\Environment' /v PATH 2>/dev/null | tr -d '\r' || true
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH | tr -d '\r'
}
before=$(snapshot)

wine "$installer" /S
installed="$WINEPREFIX/drive_c/Program Files/TarnSmp"
[ -x "$installed/bin/smptool.exe" ] || fail "no bin/smptool.exe in $installed after a silent install"

# A new cmd, as a user would open one: smptool is found on PATH.
version=$(wine cmd /c smptool --version | tr -d '\r')
[ "$version" = "smptool $(cat VERSION)" ] || fail "smptool --version from a new cmd said '$version'"
work="$WINEPREFIX/drive_c/users/Public/tarnsmp-work"
mkdir -p "$work"
cp samples/sample.smp "$work/lettre é.smp"
(cd "$work" && wine cmd /c smptool convert "lettre é.smp" "lettre é.pdf") || fail "smptool convert from a new cmd failed"
[ -s "$work/lettre é.pdf" ] || fail "the conversion wrote no PDF"
rm -rf "$work"

# .smp: an SMP image, converted by the installed smptool.
type=$(wine reg query 'HKLM\Software\Classes\.smp' /ve | tr -d '\r' | awk '/REG_SZ/ {print $NF}')
[ "$type" = "TarnSmp.SmpImage" ] || fail ".smp is registered as '$type'"
wine reg query 'HKLM\Software\Classes\TarnSmp.SmpImage' /ve | grep -q "SMP image" || fail "no 'SMP image' file type"
wine reg query 'HKLM\Software\Classes\TarnSmp.SmpImage\shell\convert\command' /ve | grep -q 'smptool.exe" convert "%1"' ||
  fail "the file type has no convert action"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TarnSmp $(cat VERSION)"
for link in "smptool manual.lnk" "README (Windows).lnk" "Uninstall.lnk"; do
  [ -f "$menu/$link" ] || fail "no $link in the Start menu ($menu)"
done

# The uninstaller runs from a copy of itself in the temporary folder and
# returns at once; it is done when the folder it removes is gone (it stays
# only when the uninstall failed, after two minutes).
wine "$installed/Uninstall.exe" /S
waited=0
while [ -e "$installed" ] && [ "$waited" -lt 240 ]; do
  sleep 0.5
  waited=$((waited + 1))
done
[ ! -e "$installed" ] || fail "the uninstaller left $installed"
sleep 1  # the copy's own clean-up after the folder goes
after=$(snapshot)
if ! diff <(echo "$before") <(echo "$after") >&2; then
  fail "the uninstaller left the differences above"
fi
echo "test-windows-installer: $(basename "$installer") installs silently, smptool works from PATH, the uninstaller leaves nothing"
