#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Uses smptool as a person converting the bundled samples would: info, each
# sample into every format and back into SMP, files joined into documents,
# whole folders in batches. Writes everything to ROOT/out.
#   scripts/convert-samples.sh ROOT SMPTOOL...
# ROOT holds samples/ (as the Windows archive does); SMPTOOL is the command
# that runs smptool (e.g. `wine .../smptool.exe`). Paths are relative to ROOT,
# so that runs of the native and the Windows build name the same files and
# their outputs can be compared byte for byte (scripts/compare-builds.sh).
set -euo pipefail
root=$1
shift
smptool=("$@")
cd "$root"
rm -rf out
mkdir out
# PDF files carry their creation date: a fixed one makes them comparable.
export SOURCE_DATE_EPOCH=1700000000

run() {
  if ! "${smptool[@]}" "$@"; then
    echo "convert-samples: smptool $* failed" >&2
    exit 1
  fi
}
# Console text: Windows ends its lines with CR LF, which is not a difference
# in what was said.
text() { run "$@" | tr -d '\r'; }

samples=(samples/sample.smp samples/archive/letters/*.smp samples/archive/scans/*.smp)
text info "${samples[@]}" >out/info.txt
text info --json "${samples[@]}" >out/info.json
for sample in "${samples[@]}"; do
  name=$(basename "$sample" .smp)
  for format in png tif pdf pbm; do
    run convert "$sample" "out/$name.$format"
  done
  for coding in none g3 g3-2d g4; do
    run convert "$sample" "out/$name-$coding.smp" --compression "$coding"
  done
  for coding in none g3 g3-2d g4 packbits; do
    run convert "$sample" "out/$name-$coding.tif" --compression "$coding" --recode
  done
  run convert "out/$name.png" "out/$name-from-png.smp" --compression g4
  run convert "out/$name.tif" "out/$name-from-tiff.smp"
done
run convert samples/archive/letters/*.smp out/letters.pdf
run convert samples/archive/letters/*.smp out/letters.tif
run batch samples/archive out/pdf-archive --to pdf --join-folders --report out/pdf-archive.jsonl
run batch samples/archive out/tiff-archive --to tiff --join-folders
run batch samples/archive out/png-archive --to png
run convert out/tiff-archive/letters.tif out/letters-again.pdf --all-pages
echo "convert-samples: $(find out -type f | wc -l) files in $root/out"
