#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The native and the Windows build write byte-identical files for the same
# input. Compares what each build's command-line round trip wrote (the test
# suites' convert-loop), and every file the Windows release archive's
# smptool.exe wrote from the samples (scripts/test-windows-archive.sh) with
# what the native smptool writes from them: SMP, PNG, TIFF, PDF and PBM,
# single files, joined documents and batches.
set -euo pipefail
cd "$(dirname "$0")/.."

compared=0
# same NATIVE WINDOWS NAME: fails unless the two files hold the same bytes.
same() {
  if ! cmp -s "$1" "$2"; then
    echo "compare-builds: $3 differs between the native and the Windows build" >&2
    exit 1
  fi
  compared=$((compared + 1))
}

native=build/default/tests/e2e/convert-loop
windows=build/win32/tests/e2e/convert-loop
for file in "$native"/*; do
  [ -e "$file" ] || break
  same "$file" "$windows/$(basename "$file")" "convert-loop/$(basename "$file")"
done

native=build/default/archive-outputs
rm -rf "$native"
mkdir -p "$native"
find samples -name '*.smp' -exec cp --parents {} "$native/" \;
scripts/convert-samples.sh "$native" "$PWD/build/default/bin/smptool" 2>/dev/null
# The archive's outputs in the Western and in the Russian code page.
for windows in build/win32/archive-outputs build/win32/archive-outputs-cp1251; do
  if [ ! -d "$windows" ]; then
    echo "compare-builds: no $windows; run scripts/test-windows-archive.sh (scripts/test-windows.sh does)" >&2
    exit 1
  fi
  if ! diff <(cd "$native/out" && find . -type f | sort) <(cd "$windows" && find . -type f | sort) >&2; then
    echo "compare-builds: the native and the Windows build wrote different files from the samples ($windows)" >&2
    exit 1
  fi
  while IFS= read -r name; do
    if [[ $name == *.jsonl ]]; then
      # Page reports are text: they name the files as each system spells
      # paths, Windows ends their lines with CR LF, and batch workers add
      # their lines in the order they finish.
      same <(sort "$native/out/$name") <(sed 's|\\\\|/|g' "$windows/$name" | tr -d '\r' | sort) "$windows/$name"
    else
      same "$native/out/$name" "$windows/$name" "$windows/$name"
    fi
  done < <(cd "$windows" && find . -type f | sed 's|^\./||' | sort)
done

if [ "$compared" -eq 0 ]; then
  echo "compare-builds: no files to compare; run both test suites first" >&2
  exit 1
fi
echo "compare-builds: $compared files byte-identical between the native and the Windows build"
