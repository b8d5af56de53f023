#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the 32-bit Windows libraries, tools and tests with MinGW-w64
# and runs the tests under Wine, in a fresh Wine prefix that is removed again;
# then the release archive in another fresh, empty prefix, and the installer
# in a third.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --windows
# libpng, libtiff, libjpeg and qpdf for MinGW, from Debian's sources; cached
# outside the build folder, so only the first run on a machine builds them.
deps=$(scripts/build-mingw-deps.sh | tail -n 1)
cmake --preset win32 -DTARN_MINGW_DEPS_DIR="$deps"
cmake --build --preset win32

source scripts/wine-prefix.sh

# Every case runs once. The one Wine failure known to hit passing tests (a
# crash or a hang at exit, after PASSED) is run again by cmake/wine-run.sh
# alone (see there and scripts/wine-exit-race.sh);
# each such retry is logged here and counted below, so none goes unseen.
export TARN_WINE_RETRY_LOG="$PWD/build/win32/wine-retries.log"
: >"$TARN_WINE_RETRY_LOG"
status=0
ctest --preset win32 -j "$(nproc)" || status=$?

retried=$(wc -l <"$TARN_WINE_RETRY_LOG")
if [[ $retried -eq 0 ]]; then
  echo "retried 0 test processes"
else
  echo "retried $retried test processes after Wine crashed or hung at exit (after PASSED):"
  sed 's/^/  /' "$TARN_WINE_RETRY_LOG"
fi
[ "$status" -eq 0 ] || exit "$status"

scripts/test-windows-archive.sh
scripts/test-windows-installer.sh
