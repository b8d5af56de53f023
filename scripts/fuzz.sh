#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (the clang `fuzz` preset, AddressSanitizer and
# UBSan), writes their seed corpora and runs every target for
# SECONDS_PER_TARGET seconds (10 by default), one after the other. Inputs
# the fuzzer finds go to build/fuzz/fuzz-corpus/<target>/ and are reused on
# the next run; a crash, hang, leak or broken check leaves its input in
# build/fuzz/fuzz-artifacts/<target>/ and makes the script fail.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail

seconds="${1:-10}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET]" >&2
  exit 2
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh

build="$root/build/fuzz"
seeds="$build/fuzz-seeds"
rm -rf "$seeds"

# target:max_len. fltInfo reads the header alone; the others get room for
# a coded page of a few rows.
targets=(
  fuzz_info:1024
  fuzz_load:16384
  fuzz_decode_g3_1d:16384
  fuzz_decode_g3_2d:16384
  fuzz_decode_g4:16384
  fuzz_decode_packbits:16384
  fuzz_encode_roundtrip:4096
  fuzz_carry_g3_1d:16384
  fuzz_carry_g3_2d:16384
  fuzz_carry_g4:16384
)

# Only what is run here: the targets and their seed writer (the rest of the
# tree is built and tested by the other presets).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target make_fuzz_seeds "${targets[@]%%:*}"
"$build/bin/make_fuzz_seeds" "$seeds"

failed=()
summary=()
for entry in "${targets[@]}"; do
  target="${entry%%:*}"
  max_len="${entry##*:}"
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  inputs=("$corpus" "$seeds/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")

  echo "== $target: $seconds s"
  status=0
  "$build/bin/$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1 || status=$?
  executions="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  coverage="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)"
  summary+=("$target: ${executions:-?} executions, ${coverage:-no coverage reported}")
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "$target FAILED (exit $status); the log is $log, the input in $artifacts/:" >&2
    grep -E 'ERROR|fuzz check failed|SUMMARY|Test unit written' "$log" >&2 || tail -20 "$log" >&2
  fi
done

printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no problems found"
