#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the scripts that run Windows programs under Wine: makes a fresh
# 32-bit Wine prefix in a temporary folder, with the null graphics driver,
# starts a wineserver that outlives the programs, and removes it all when
# the sourcing script exits.

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/tarnsmp-wine.XXXXXX")"
export WINEPREFIX WINEARCH=win32
# No Mono or Gecko installers, no chatter; missing DLLs are still reported.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="-all,err+module"
winePrefixCleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap winePrefixCleanup EXIT

# A prefix with the null graphics driver: hot keys and input work, and no X
# server is needed.
wineboot -i </dev/null >"$WINEPREFIX/wineboot.log" 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wineserver -w
# Wine's background processes would inherit the callers' pipes and hold them
# up; start them now, detached, and keep the server running.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
