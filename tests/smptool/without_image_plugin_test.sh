#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# smptool starts without libpng and libtiff: beside a copy of it that has the
# module but not its PNG and TIFF plugin, SMP and netpbm conversions work,
# and a PNG or TIFF conversion fails with a message that names the plugin
# and exit status 1, leaving no output behind.
# Usage: without_image_plugin_test.sh SMPTOOL_FOLDER SAMPLE
set -euo pipefail
bin=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
for file in smptool libTarnKrn.so libTarnSmp.so libTarnFax.so libTarnWin.so; do
  cp "$bin/$file" "$work/bin/"
done
smptool="$work/bin/smptool"
ldd "$smptool" | grep -Eq 'libtiff|libpng' && fail "smptool loads libtiff or libpng at start"

"$smptool" convert "$sample" "$work/page.pbm" || fail "SMP to PBM failed without the plugin"
"$smptool" convert "$work/page.pbm" "$work/again.smp" || fail "PBM to SMP failed without the plugin"
for output in page.png page.tif; do
  status=0
  "$smptool" convert "$sample" "$work/$output" 2>"$work/message" || status=$?
  [ "$status" -eq 1 ] || fail "$output: exit status $status, expected 1"
  grep -q "cannot load smptool's PNG and TIFF formats: .*libsmptool_images.so" "$work/message" ||
    fail "$output: message was: $(cat "$work/message")"
  [ ! -e "$work/$output" ] || fail "$output was left behind"
done
echo "PASS"
