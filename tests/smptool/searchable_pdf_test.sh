#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ocrmypdf over smptool's documents, as the README's searchable-PDF step
# runs it, in both output types: every document accepted, without the
# warning that the output grew, as large as img2pdf's route over the same
# pages (SMP to TIFF, img2pdf, ocrmypdf) and with the same words found.
# Skipped (77) where ocrmypdf or img2pdf is not installed.
# Usage: searchable_pdf_test.sh SMPTOOL SAMPLES_ARCHIVE
set -euo pipefail
smptool=$1
samples=$2
command -v ocrmypdf >/dev/null && command -v img2pdf >/dev/null && command -v pdftotext >/dev/null || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$smptool" batch "$samples/letters" "$work/ours" --to pdf --no-sync 2>/dev/null || fail "smptool batch --to pdf failed"
"$smptool" batch "$samples/letters" "$work/tiff" --to tiff --no-sync 2>/dev/null || fail "smptool batch --to tiff failed"
mkdir -p "$work/img2pdf"
for tif in "$work"/tiff/*.tif; do
  name=$(basename "$tif" .tif)
  img2pdf "$tif" -o "$work/img2pdf/$name.pdf"
done

for type in pdf pdfa; do
  for route in ours img2pdf; do
    mkdir -p "$work/$route-$type"
    for pdf in "$work/$route"/*.pdf; do
      log="$work/$route-$type-$(basename "$pdf").log"
      ocrmypdf --output-type "$type" "$pdf" "$work/$route-$type/$(basename "$pdf")" >"$log" 2>&1 ||
        fail "ocrmypdf --output-type $type refused $route's $(basename "$pdf"): $(tail -3 "$log")"
      if [[ $route == ours ]] && grep -q "larger than the input" "$log"; then
        fail "ocrmypdf --output-type $type grew $(basename "$pdf"): $(grep 'larger than' "$log")"
      fi
    done
  done
  for pdf in "$work/ours-$type"/*.pdf; do
    name=$(basename "$pdf")
    theirs="$work/img2pdf-$type/$name"
    ours_size=$(stat -c %s "$pdf")
    their_size=$(stat -c %s "$theirs")
    # Within 1%: the documents differ only in their information and layout.
    ((ours_size * 100 <= their_size * 101)) || fail "$type $name: $ours_size bytes, img2pdf's route $their_size"
    cmp -s <(pdftotext "$pdf" -) <(pdftotext "$theirs" -) || fail "$type $name: other words than img2pdf's route"
    echo "$type $name: $ours_size bytes, img2pdf's route $their_size"
  done
done
