#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A batch killed with SIGKILL midway leaves nothing behind but complete
# outputs; the rerun removes the temporaries killed runs of this machine
# left (never another machine's, which it names and says how to remove,
# never a user's file that only looks like one) and completes the tree, byte for byte as one uninterrupted batch
# writes it. Then, where strace can run, the flushes
# are watched: data before the name, the folder after, none with --no-sync.
# Usage: killed_batch_test.sh SMPTOOL SAMPLES_ARCHIVE TEMPORARY_HOLDER
set -euo pipefail
smptool=$1
samples=$2
holder=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Documents carry the date they were made: fixed, runs write the same bytes.
export SOURCE_DATE_EPOCH=86400

# 8 folders of 75 pages each, copies of the sample letters.
for box in $(seq 1 8); do
  mkdir -p "$work/src/box$box"
  for i in $(seq 1 25); do
    for letter in "$samples"/letters/*.smp; do
      cp "$letter" "$work/src/box$box/$i-$(basename "$letter")"
    done
  done
done
total=$(find "$work/src" -name '*.smp' | wc -l)

"$smptool" batch "$work/src" "$work/reference" --to tiff --no-sync 2>"$work/reference.log" ||
  fail "the reference batch failed: $(cat "$work/reference.log")"

# Killed once a few outputs are in place.
mkdir -p "$work/dst"
"$smptool" batch "$work/src" "$work/dst" --to tiff -j 2 2>"$work/killed.log" &
killed=$!
for _ in $(seq 1 600); do
  [ "$(find "$work/dst" -name '*.tif' 2>/dev/null | wc -l)" -ge 20 ] && break
  sleep 0.01
done
kill -9 "$killed"
wait "$killed" 2>/dev/null || true
done_before=$(find "$work/dst" -name '*.tif' | wc -l)
[ "$done_before" -lt "$total" ] || fail "the batch ended before it was killed; make the archive larger"
leftovers=$(find "$work/dst" -type f ! -name '*.tif')
[ -z "$leftovers" ] || fail "the killed batch left: $leftovers"
while IFS= read -r output; do
  cmp -s "$output" "$work/reference/${output#"$work/dst/"}" || fail "$output is not complete"
done < <(find "$work/dst" -name '*.tif')

# Temporaries as a killed writer leaves them where a file system has no
# unnamed files: this machine's, its lock gone with its writer; another
# machine's; and a user's file in the form of an older name.
host=$(uname -n | sed 's/[^A-Za-z0-9._-]/_/g')
ours=$("$holder" abandon "$work/dst/box1/x.tif")
theirs=$("$holder" name "$work/dst/box1/y.tif" elsewhere)
users="$work/dst/box1/.z.tif.smptool-$host-$killed-1.tmp"
echo partial >"$theirs"
echo "someone's" >"$users"

"$smptool" batch "$work/src" "$work/dst" --to tiff 2>"$work/rerun.log" || fail "the rerun failed: $(cat "$work/rerun.log")"
grep -qF "removed $ours, left by an ended run" "$work/rerun.log" || fail "the rerun did not name $ours: $(cat "$work/rerun.log")"
[ ! -e "$ours" ] || fail "the rerun kept $ours"
[ -e "$theirs" ] || fail "the rerun removed another machine's $theirs"
grep -qF "$theirs: a temporary of a run on elsewhere, kept" "$work/rerun.log" ||
  fail "the rerun did not name another machine's $theirs: $(cat "$work/rerun.log")"
grep -qF "kept, 1 temporaries of runs on other machines (elsewhere): " "$work/rerun.log" &&
  grep -qxF "  $theirs" "$work/rerun.log" || fail "the summary did not list $theirs: $(cat "$work/rerun.log")"
[ -e "$users" ] || fail "the rerun removed a user's $users"
grep -qE "$((total - done_before)) converted, $done_before skipped" "$work/rerun.log" ||
  fail "the rerun did not resume: $(grep 'batch:' "$work/rerun.log")"
rm "$theirs" "$users"
diff -r "$work/reference" "$work/dst" >/dev/null || fail "the resumed tree differs from one uninterrupted batch"
echo "killed after $done_before of $total files; the rerun completed the tree and removed the stale temporary"

if ! command -v strace >/dev/null || ! strace -f -o /dev/null true 2>/dev/null; then
  echo "strace cannot run here: the flush order is checked by smptool_tests alone"
  exit 0
fi
page="$work/src/box1/1-$(basename "$(ls "$samples"/letters/*.smp | head -n 1)")"
# LeakSanitizer cannot run under ptrace: a sanitizer build leaves it out here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
strace -f -qq -e trace=fdatasync,fsync,linkat,rename,renameat,renameat2 -o "$work/convert.trace" \
  "$smptool" convert "$page" "$work/one.tif" 2>"$work/convert.log" || fail "convert failed: $(cat "$work/convert.log")"
calls=$(grep -oE '^[0-9]+ +(fdatasync|fsync|linkat|rename[a-z0-9]*)' "$work/convert.trace" | awk '{print $2}' | paste -sd' ')
# convert replaces an existing file: the unnamed file is linked to a
# temporary name, renamed over the output, then the folder flushed.
[ "$calls" = "fdatasync linkat rename fsync" ] ||
  fail "convert flushed as '$calls', not the data, then the name, then the folder: $(cat "$work/convert.trace")"
strace -f -qq -e trace=fdatasync,fsync -o "$work/nosync.trace" \
  "$smptool" batch "$work/src/box2" "$work/scratch" --to tiff --no-sync 2>"$work/nosync.log" ||
  fail "batch --no-sync failed: $(cat "$work/nosync.log")"
if grep -qE 'fdatasync|fsync' "$work/nosync.trace"; then fail "--no-sync still flushed: $(head "$work/nosync.trace")"; fi
echo "convert flushes the data before the name and the folder after; batch --no-sync flushes nothing"
