#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine for the test suite. WINEPREFIX comes from
# the caller (scripts/test-windows.sh makes a fresh one); missing DLLs are
# reported, Wine's other chatter is not.
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
exec wine "$@"
