#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the 32-bit Windows libraries, tools and tests with MinGW-w64
# and runs the tests under Wine, in a fresh Wine prefix that is removed again.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows
cmake --preset win32
cmake --build --preset win32

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/tarnsmp-wine.XXXXXX")"
export WINEPREFIX WINEARCH=win32
# No Mono or Gecko installers, no chatter; missing DLLs are still reported.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="-all,err+module"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# A prefix with the null graphics driver: hot keys and input work, and no X
# server is needed.
wineboot -i </dev/null >"$WINEPREFIX/wineboot.log" 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wineserver -w
# Wine's background processes would inherit ctest's pipes and hold every test
# up; start them now, detached, and keep the server running for the tests.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

# Under Wine a test process very rarely dies on its own (seen once in some
# thousand runs, never on a second try); a case that fails twice is a real
# failure.
ctest --preset win32 -j "$(nproc)" --repeat until-pass:2
