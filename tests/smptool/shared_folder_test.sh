#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Batches in two PID namespaces (two containers with one host name, where
# process ids say nothing about each other) writing into one folder: a
# temporary whose writer lives in the other namespace is never removed, and
# is removed once that writer is gone; two batches at once over one tree,
# with and without --overwrite, fail nothing and leave it whole; a batch
# killed while the other runs is completed by a rerun.
# Usage: shared_folder_test.sh SMPTOOL TEMPORARY_HOLDER SAMPLES_ARCHIVE
set -euo pipefail
smptool=$1
holder=$2
samples=$3
if ! unshare --pid --fork --kill-child --mount-proc true 2>/dev/null; then
  echo "no PID namespaces here (unshare needs root): nothing to check"
  exit 0
fi
work=$(mktemp -d)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Documents carry the date they were made: fixed, runs write the same bytes.
export SOURCE_DATE_EPOCH=86400
# A namespace of its own; its first process, the command, is PID 1 there,
# as in every other such namespace. Killing unshare kills the command.
apart=(unshare --pid --fork --kill-child --mount-proc)

for box in 1 2 3 4; do
  mkdir -p "$work/src/box$box"
  for i in $(seq 1 25); do
    for letter in "$samples"/letters/*.smp; do cp "$letter" "$work/src/box$box/$i-$(basename "$letter")"; done
  done
done
total=$(find "$work/src" -name '*.smp' | wc -l)
"$smptool" batch "$work/src" "$work/reference" --to tiff --no-sync 2>"$work/reference.log" ||
  fail "the reference batch failed: $(cat "$work/reference.log")"
whole() {
  local leftovers
  leftovers=$(find "$work/dst" -type f ! -name '*.tif')
  [ -z "$leftovers" ] || fail "$1 left: $leftovers"
  diff -r "$work/reference" "$work/dst" >/dev/null || fail "$1: the tree differs from one batch's"
}

# A writer in one namespace holds a temporary in the folder.
mkdir -p "$work/dst/box1"
"${apart[@]}" "$holder" hold "$work/dst/box1/held.tif" >"$work/held.path" &
pids+=($!)
for _ in $(seq 1 500); do [ -s "$work/held.path" ] && break; sleep 0.01; done
held=$(cat "$work/held.path")
[ -e "$held" ] || fail "the holder made no temporary"
"${apart[@]}" "$smptool" batch "$work/src" "$work/dst" --to tiff 2>"$work/first.log" ||
  fail "the batch beside a live writer failed: $(cat "$work/first.log")"
[ -e "$held" ] || fail "a batch in another namespace removed a live writer's temporary: $(cat "$work/first.log")"
kill -9 "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true
# unshare's child is killed after unshare itself (its parent-death signal),
# a moment later on a busy machine: the writer has ended once its lock is
# free.
for _ in $(seq 1 1000); do flock -n "$held" true && break; sleep 0.01; done
flock -n "$held" true || fail "the killed writer still holds its temporary's lock"
"${apart[@]}" "$smptool" batch "$work/src" "$work/dst" --to tiff 2>"$work/second.log" ||
  fail "the rerun failed: $(cat "$work/second.log")"
grep -qF "removed $held, left by an ended run" "$work/second.log" ||
  fail "the rerun kept the temporary of a writer that has ended: $(cat "$work/second.log")"
whole "a batch beside a writer"
echo "a live writer's temporary kept across namespaces, removed once the writer ended"

# Two batches at once over one tree, each in its own namespace.
for overwrite in "" --overwrite; do
  rm -rf "$work/dst"
  "${apart[@]}" "$smptool" batch "$work/src" "$work/dst" --to tiff -j 3 $overwrite 2>"$work/a.log" &
  a=$!
  "${apart[@]}" "$smptool" batch "$work/src" "$work/dst" --to tiff -j 3 $overwrite 2>"$work/b.log" &
  b=$!
  wait "$a" || fail "batch a ${overwrite} failed: $(cat "$work/a.log")"
  wait "$b" || fail "batch b ${overwrite} failed: $(cat "$work/b.log")"
  for log in a b; do grep -q ", 0 failed of $total files" "$work/$log.log" || fail "batch $log: $(cat "$work/$log.log")"; done
  whole "two batches at once ${overwrite}"
done
echo "two batches at once, with and without --overwrite: nothing failed, the tree whole"

# One of two batches killed midway; a rerun completes the tree.
rm -rf "$work/dst"
"${apart[@]}" "$smptool" batch "$work/src" "$work/dst" --to tiff -j 2 --overwrite 2>"$work/killed.log" &
killed=$!
"${apart[@]}" "$smptool" batch "$work/src" "$work/dst" --to tiff -j 2 --overwrite 2>"$work/survivor.log" &
survivor=$!
for _ in $(seq 1 600); do
  [ "$(find "$work/dst" -name '*.tif' 2>/dev/null | wc -l)" -ge 20 ] && break
  sleep 0.01
done
kill -9 "$killed"
wait "$killed" 2>/dev/null || true
wait "$survivor" || fail "the batch beside a killed one failed: $(cat "$work/survivor.log")"
"${apart[@]}" "$smptool" batch "$work/src" "$work/dst" --to tiff 2>"$work/rerun.log" ||
  fail "the rerun failed: $(cat "$work/rerun.log")"
whole "a killed batch and its rerun"
echo "one of two batches killed: the other and a rerun completed the tree"
