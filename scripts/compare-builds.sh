#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The native and the Windows build write byte-identical files for the same
# input: compares what each build's command-line round trip wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

native=build/default/tests/e2e/convert-loop
windows=build/win32/tests/e2e/convert-loop
compared=0
for file in "$native"/*; do
  name=$(basename "$file")
  if ! cmp -s "$file" "$windows/$name"; then
    echo "compare-builds: $name differs between the native and the Windows build" >&2
    exit 1
  fi
  compared=$((compared + 1))
done
if [ "$compared" -eq 0 ]; then
  echo "compare-builds: no files to compare; run both test suites first" >&2
  exit 1
fi
echo "compare-builds: $compared files byte-identical between the native and the Windows build"
