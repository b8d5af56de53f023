#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds smptool, and runs it on the bundled
# samples: describes them, converts the whole folder to TIFF, and converts
# the TIFF files back to SMP. The converted files land in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target smptool

smptool=build/default/bin/smptool
out=build/demo
rm -rf "$out"
"$smptool" info samples/sample.smp samples/archive/*/*.smp
"$smptool" batch samples "$out/tiff" --to tiff
"$smptool" batch "$out/tiff" "$out/smp" --from tiff --to smp --compression g4
"$smptool" info "$out"/smp/archive/*/*.smp
echo "TIFF files in $out/tiff, SMP files made from them in $out/smp"
