#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A batch told to stop by SIGTERM (kill, Slurm's cancel), SIGHUP (its
# terminal gone) or SIGINT starts no more files, lets those in hand finish,
# leaves no temporary behind, tells its summary and ends with 128 + the
# signal's number. Its outputs take hidden temporary names here, as on a
# file system without unnamed files (the preloaded library refuses
# O_TMPFILE), where a batch ended at once would leave them behind.
# Usage: stopped_batch_test.sh SMPTOOL SAMPLES_ARCHIVE NO_UNNAMED_FILES_LIBRARY
set -euo pipefail
smptool=$1
samples=$2
library=$3
work=$(mktemp -d)
running=""
finish() {
  if [ -n "$running" ]; then kill -9 "$running" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export SOURCE_DATE_EPOCH=86400
# A sanitizer build's run time must otherwise come first among the libraries.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

for box in $(seq 1 4); do
  mkdir -p "$work/src/box$box"
  for i in $(seq 1 25); do
    for letter in "$samples"/letters/*.smp; do cp "$letter" "$work/src/box$box/$i-$(basename "$letter")"; done
  done
done
total=$(find "$work/src" -name '*.smp' | wc -l)
"$smptool" batch "$work/src" "$work/reference" --to tiff --no-sync 2>"$work/reference.log" ||
  fail "the reference batch failed: $(cat "$work/reference.log")"

for signal in TERM HUP INT; do
  number=$(kill -l "$signal")
  dst="$work/dst-$signal"
  log="$work/$signal.log"
  export NO_UNNAMED_FILES_LOG="$work/$signal.refused"
  # Started in the background, a shell ignores SIGINT in its command; a
  # subshell that restores it runs smptool in its place.
  (trap - INT; exec env LD_PRELOAD="$library" "$smptool" batch "$work/src" "$dst" --to tiff -j 2 2>"$log") &
  running=$!
  for _ in $(seq 1 1000); do
    [ "$(find "$dst" -name '*.tif' 2>/dev/null | wc -l)" -ge 10 ] && break
    sleep 0.01
  done
  kill -s "$signal" "$running"
  status=0
  wait "$running" || status=$?
  running=""
  [ -s "$NO_UNNAMED_FILES_LOG" ] || fail "SIG$signal: the outputs were unnamed files: nothing shows a temporary name"
  [ "$status" -eq $((128 + number)) ] || fail "SIG$signal: exit status $status, not $((128 + number)): $(cat "$log")"
  leftovers=$(find "$dst" -type f ! -name '*.tif')
  [ -z "$leftovers" ] || fail "SIG$signal: the stopped batch left: $leftovers"
  grep -qE "not started \(interrupted\) of $total files" "$log" || fail "SIG$signal: no summary: $(cat "$log")"
  done_count=$(find "$dst" -name '*.tif' | wc -l)
  [ "$done_count" -lt "$total" ] || fail "SIG$signal: the batch ended before the signal; make the archive larger"
  while IFS= read -r output; do
    cmp -s "$output" "$work/reference/${output#"$dst/"}" || fail "SIG$signal: $output is not complete"
  done < <(find "$dst" -name '*.tif')
  grep -qE "^smptool: batch: $done_count converted, 0 skipped, 0 failed, $((total - done_count)) not started" "$log" ||
    fail "SIG$signal: the summary does not count the $done_count outputs: $(grep 'batch:' "$log")"
  echo "SIG$signal: stopped after $done_count of $total files, status $status, no temporary left"
done
