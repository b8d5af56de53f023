#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Slurm job array of docs/smptool.md for real, on a one-node
# cluster started here (its own configuration, munge key and daemons in a
# temporary folder, on free ports, no cgroups), over a generated archive of
# 50 SMP files:
#   1. the 16 tasks together write exactly what one batch writes;
#   2. a task cancelled while it runs leaves nothing behind, and run again
#      alone it completes the tree, byte for byte.
# The cluster is stopped and its folder removed at the end, whatever happened.
# Usage: scripts/test-slurm.sh [SMPTOOL] (default: build/default/bin/smptool)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
smptool=$(realpath "${1:-build/default/bin/smptool}")
fail() {
  echo "test-slurm: FAIL: $*" >&2
  exit 1
}

for program in slurmctld slurmd sbatch squeue scancel scontrol; do
  if ! command -v "$program" >/dev/null; then
    echo "test-slurm: SKIP: Slurm is not installed ($program is missing; scripts/install-deps.sh installs it)"
    exit 0
  fi
done
[ -x "$smptool" ] || fail "no smptool at $smptool: build it first"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnsmp-slurm.XXXXXX")
# munged wants every folder above its socket searchable by all.
chmod 755 "$work"
daemons=()
cleanup() {
  set +e
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ]; then
    scancel --quiet --full --user="$(id -un)" 2>/dev/null
    for _ in $(seq 1 50); do
      [ -z "$(squeue -h 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${daemons[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

host=$(uname -n)
read -r controllerPort nodePort < <(python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets: s.bind(("", 0))
print(*[s.getsockname()[1] for s in sockets])')
mkdir -p "$work/etc" "$work/munge" "$work/state" "$work/spool" "$work/log"
chmod 700 "$work/etc"

# Munge, with a key of its own, on its own socket; if it cannot run here,
# Slurm goes without authentication and says so.
auth="AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge"
if command -v munged >/dev/null; then
  head -c 1024 /dev/urandom >"$work/etc/munge.key"
  chmod 400 "$work/etc/munge.key"
  munged --foreground --socket="$work/munge/socket" --key-file="$work/etc/munge.key" \
    --pid-file="$work/munge/pid" --seed-file="$work/munge/seed" --log-file="$work/log/munged.log" \
    >"$work/log/munged.out" 2>&1 &
  daemons+=($!)
  for _ in $(seq 1 50); do
    [ -S "$work/munge/socket" ] && break
    sleep 0.1
  done
fi
if [ ! -S "$work/munge/socket" ]; then
  echo "test-slurm: munged cannot run here ($(tail -n 1 "$work/log/munged.out" 2>/dev/null || echo 'not installed')): using auth/none"
  auth="AuthType=auth/none
CredType=cred/none"
fi

export SLURM_CONF="$work/etc/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=tarnsmp-test
SlurmctldHost=$host
SlurmctldPort=$controllerPort
SlurmdPort=$nodePort
$auth
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/state/slurmctld.pid
SlurmdPidFile=$work/spool/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
MailProg=/bin/true
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MinJobAge=600
NodeName=$host CPUs=4 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -f "$SLURM_CONF" >"$work/log/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D -N "$host" -f "$SLURM_CONF" >"$work/log/slurmd.out" 2>&1 &
daemons+=($!)
for _ in $(seq 1 100); do
  [ "$(sinfo -h -o %t 2>/dev/null)" = "idle" ] && break
  sleep 0.2
done
if [ "$(sinfo -h -o %t 2>/dev/null)" != "idle" ]; then
  tail -n 20 "$work"/log/*
  fail "the one-node cluster did not come up (logs above)"
fi
echo "test-slurm: one-node cluster up on $host (ports $controllerPort, $nodePort; ${auth%%$'\n'*})"

# The archive: the samples, forty times over, in a folder tree. A task's
# share is then larger than what a batch holds in hand at once (the outputs
# waiting for their flush, four a job), so that a task cancelled midway
# leaves files for its rerun.
for box in $(seq 1 40); do
  for kind in letters scans; do
    mkdir -p "$work/archive/box$box/$kind"
    cp "$root"/samples/archive/$kind/*.smp "$work/archive/box$box/$kind/"
  done
done
total=$(find "$work/archive" -name '*.smp' | wc -l)

# The job script, as docs/smptool.md gives it, with this test's folders. Each
# task runs through a wrapper that can slow one task down (strace delays
# each of its flushes), to cancel it midway.
awk '/A Slurm job array/ { found = 1 } found && /^```sh$/ { body = 1; next } body && /^```$/ { exit } body' \
  docs/smptool.md >"$work/job.sh"
grep -q -- '--shard' "$work/job.sh" || fail "no Slurm job script found in docs/smptool.md"
# What one batch writes, on the date the job script gives every task.
jobDate=$(grep -oE "^export SOURCE_DATE_EPOCH=[0-9]+" "$work/job.sh" | cut -d= -f2 || true)
[ -n "$jobDate" ] || fail "the job script gives its tasks no SOURCE_DATE_EPOCH"
SOURCE_DATE_EPOCH=$jobDate "$smptool" batch "$work/archive" "$work/reference" --to tiff 2>"$work/log/reference.log" ||
  fail "the single batch failed: $(cat "$work/log/reference.log")"
jobDestination() { sed -i "s#/archive/smp#$work/archive#; s#/archive/tiff#$1#" "$work/job.sh"; }
mkdir -p "$work/bin"
cat >"$work/bin/smptool" <<EOF
#!/bin/bash
if [ -n "\${SLOW_TASK:-}" ] && [ "\${SLURM_ARRAY_TASK_ID:-}" = "\$SLOW_TASK" ]; then
  export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0"  # LeakSanitizer cannot run under ptrace
  exec strace -f -qq -o /dev/null -e trace=fdatasync -e inject=fdatasync:delay_exit=1500000 "$smptool" "\$@"
fi
exec "$smptool" "\$@"
EOF
chmod +x "$work/bin/smptool"
export PATH="$work/bin:$PATH"
shares=$(grep -oE "^SHARES=[0-9]+" "$work/job.sh" | cut -d= -f2 || true)
[ -n "$shares" ] || fail "cannot tell the number of shares from the job script"

# The node has 4 CPUs: each task gets 1 (the job script asks for 8 of a real node).
submit() { (cd "$work" && sbatch --parsable --cpus-per-task=1 "$@" job.sh); }
waitFor() {
  for _ in $(seq 1 600); do
    [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  fail "job $1 did not end in 120 s: $(squeue)"
}
states() { scontrol show job "$1" -o | grep -oE 'JobState=[A-Z]+' | sort | uniq -c | awk '{ print $1, $2 }' | paste -sd' '; }
checkTree() {
  local leftovers
  leftovers=$(find "$1" -type f ! -name '*.tif')
  [ -z "$leftovers" ] || fail "left behind in $1: $leftovers"
  diff -r "$work/reference" "$1" >/dev/null || fail "$1 differs from what one batch writes: $(diff -rq "$work/reference" "$1" | head)"
}

# 1. The whole array.
cp "$work/job.sh" "$work/job.template"
jobDestination "$work/tiff-1"
job=$(submit)
waitFor "$job"
[ "$(states "$job")" = "$shares JobState=COMPLETED" ] || fail "job $job: $(states "$job"); $(cat "$work"/*.log "$work"/slurm-*.out 2>/dev/null | tail)"
checkTree "$work/tiff-1"
echo "test-slurm: $shares tasks wrote the $total files exactly as one batch does"

# 2. One task cancelled midway, then run again alone. The slowed task is
# the one with the largest share, known from running the shares here.
if ! strace -f -o /dev/null true 2>/dev/null; then
  echo "test-slurm: SKIP: cancelling a task midway: strace cannot trace here (ptrace refused), and without it no task is slow enough to catch"
  exit 0
fi
slow=0
largest=0
for k in $(seq 1 "$shares"); do
  "$smptool" batch "$work/archive" "$work/shares/$k" --to tiff --no-sync --shard "$k/$shares" 2>/dev/null
  count=$(find "$work/shares/$k" -name '*.tif' 2>/dev/null | wc -l)
  if [ "$count" -gt "$largest" ]; then
    largest=$count
    slow=$k
  fi
done
[ "$largest" -ge 2 ] || fail "no share holds two files to cancel one midway"
cp "$work/job.template" "$work/job.sh"
jobDestination "$work/tiff-2"
job=$(SLOW_TASK=$slow submit)
# (An if, not &&: a last file not yet written must not fail the pipeline.)
victim() { (cd "$work/shares/$slow" && find . -name '*.tif') | while read -r f; do if [ -e "$work/tiff-2/$f" ]; then echo "$f"; fi; done | wc -l; }
for _ in $(seq 1 600); do
  [ "$(victim)" -ge 1 ] && break
  sleep 0.1
done
written=$(victim)
[ "$written" -ge 1 ] && [ "$written" -lt "$largest" ] || fail "task $slow wrote $written of $largest files before it could be cancelled"
scancel "${job}_$slow"
waitFor "$job"
# Slurm's SIGTERM asks the batch to stop: it lets the files in hand finish
# (here each waits on its slowed flush), which may outlast the job's entry
# in the queue. The task has ended when no process of its batch is left.
for _ in $(seq 1 600); do
  pgrep -f -- "$work/tiff-2" >/dev/null || break
  sleep 0.1
done
! pgrep -f -- "$work/tiff-2" >/dev/null || fail "task $slow's batch still runs 60 s after it was cancelled"
state=$(scontrol show job "${job}_$slow" -o | grep -oE 'JobState=[A-Z]+')
[ "$state" = "JobState=CANCELLED" ] || fail "task $slow ended $state, not cancelled"
written=$(victim)
[ "$written" -lt "$largest" ] || fail "task $slow finished before it was cancelled"
leftovers=$(find "$work/tiff-2" -type f ! -name '*.tif')
[ -z "$leftovers" ] || fail "the cancelled task left: $leftovers"
while IFS= read -r output; do
  cmp -s "$output" "$work/reference/${output#"$work/tiff-2/"}" || fail "$output is not complete"
done < <(find "$work/tiff-2" -name '*.tif')
echo "test-slurm: task $slow cancelled after $written of its $largest files; nothing else left behind"
rerun=$(submit --array="$slow")
waitFor "$rerun"
[ "$(states "$rerun")" = "1 JobState=COMPLETED" ] || fail "the rerun of task $slow: $(states "$rerun")"
checkTree "$work/tiff-2"
grep -qE "batch: $((largest - written)) converted, $written skipped" "$work"/*"${rerun}"* ||
  fail "the rerun did not resume where the task stopped: $(cat "$work"/*"${rerun}"* 2>/dev/null)"
echo "test-slurm: task $slow run again alone completed the tree exactly as one batch writes it"
