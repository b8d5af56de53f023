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

# Names outside ASCII (accented, Cyrillic, CJK) and a folder whose path is
# past 260 characters, in a tree made here from the samples: described,
# converted with metadata outside ASCII, and in batches.
long=$(printf '%s/' "$(printf 'l%.0s' {1..60})" "$(printf 'o%.0s' {1..60})" "$(printf 'n%.0s' {1..60})" \
  "$(printf 'g%.0s' {1..60})" "$(printf 'ü%.0s' {1..30})")
named=(names/Ïle/café.smp names/папка/файл.smp names/文件夹/图像.smp "names/${long}页 ü.smp")
rm -rf names
for file in "${named[@]}"; do
  mkdir -p "$(dirname "$file")"
  cp samples/archive/letters/a4-300dpi-g4.smp "$file"
done
cp samples/sample.smp names/Ïle/ça-2.smp
text info "${named[@]}" >out/names-info.txt
text info --json "${named[@]}" >out/names-info.json
metadata=(--author "Ïvan Петров" --title "Café 图像" --subject "Пример" --keywords "ключ, 鍵, clé")
run convert names/папка/файл.smp "out/файл café 图像.png"
run convert names/Ïle/café.smp names/文件夹/图像.smp "out/документ.pdf" "${metadata[@]}"
run convert names/Ïle/café.smp "out/документ.tif" "${metadata[@]:0:6}"
mkdir -p "out/$long"
run convert "${named[3]}" "out/${long}页.pdf" "${metadata[@]}"
run convert "${named[3]}" "out/${long}页.tif" "${metadata[@]:0:6}"
run convert "out/${long}页.tif" "out/${long}页-again.smp"
run batch names out/names-pdf --to pdf --join-folders --report out/names-pdf.jsonl "${metadata[@]}"
run batch names out/names-png --to png
rm -rf names
echo "convert-samples: $(find out -type f | wc -l) files in $root/out"
