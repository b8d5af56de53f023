#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine for the test suite. WINEPREFIX comes from
# the caller (scripts/test-windows.sh makes a fresh one); missing DLLs are
# reported, Wine's other chatter is not.
#
# Wine 8.0 itself sometimes dies with SIGSEGV (exit status 139) when a process
# exits while one of its threads is still starting: the new thread gets the
# server's kill signal inside its start-up call, and Wine's signal handler
# faults (backtrace: pthread_getspecific <- NtCurrentTeb <- signal handler <-
# pthread_sigmask <- signal handler <- read <- wine_server_call <- thread
# start). GoogleTest starts such a thread itself: the first SCOPED_TRACE on a
# thread starts a watcher thread, and a test that opens its first trace just
# before it ends exits while the watcher is still starting.
# scripts/wine-exit-race.sh shows the same with a ten-line program and no
# code of ours. That one failure, and only it, is run again: status 139 after
# GoogleTest printed its PASSED line and no FAILED line. A test whose first
# trace comes at the same moment before its end can meet the race twice in a
# row on a loaded machine, so it gets up to three more runs. Each retry is
# appended to $TARN_WINE_RETRY_LOG when that is set, so the count stays
# visible (scripts/test-windows.sh prints it).
#
# The same race sometimes leaves the process hung instead, after GoogleTest
# printed its PASSED line, until the test's timeout. A process still there
# EXIT_GRACE seconds after PASSED (and no FAILED) is killed and counts as
# that same failure, run again as above.
set -uo pipefail
export WINEDEBUG="${WINEDEBUG:--all,err+module}"

# The exit status bash gives a child that SIGSEGV killed, and one that the
# watch below killed.
readonly WINE_SEGV_STATUS=139
readonly WINE_KILLED_STATUS=137
readonly MAX_RETRIES=3
readonly EXIT_GRACE=30

stdoutCopy="$(mktemp "${TMPDIR:-/tmp}/tarn-wine-run.XXXXXX")"
trap 'rm -f "$stdoutCopy"' EXIT

passed() {
  grep -q '^\[  PASSED  \] ' "$stdoutCopy" && ! grep -q '^\[  FAILED  \] ' "$stdoutCopy"
}

# Runs the program with its stdout copied to $stdoutCopy; stderr and stdin
# pass straight through (a background job's stdin would be /dev/null). Sets
# `status`; a process hung past EXIT_GRACE seconds after passing is killed.
runOnce() {
  : >"$stdoutCopy"
  wine "$@" <&0 > >(tee "$stdoutCopy") &
  local pid=$! passedAt=-1
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    if [[ $passedAt -lt 0 ]]; then
      passed && passedAt=$SECONDS
    elif [[ $((SECONDS - passedAt)) -gt $EXIT_GRACE ]]; then
      echo "wine-run.sh: the test passed and its process has not ended in $EXIT_GRACE s; killing it: $*" >&2
      kill -KILL "$pid" 2>/dev/null
      break
    fi
  done
  wait "$pid"
  status=$?
  # The copy's writer ends with the process's output.
  wait
}

# True when the run passed as a test and only Wine's exit crashed or hung it.
diedAfterPassing() {
  [[ $status -eq $WINE_SEGV_STATUS || $status -eq $WINE_KILLED_STATUS ]] && passed
}

runOnce "$@"
retries=0
while diedAfterPassing && [[ $retries -lt $MAX_RETRIES ]]; do
  retries=$((retries + 1))
  echo "wine-run.sh: Wine died or hung at exit after the test passed; running it again: $*" >&2
  if [[ -n "${TARN_WINE_RETRY_LOG:-}" ]]; then
    echo "$(basename "$1") ${*:2}" >>"$TARN_WINE_RETRY_LOG"
  fi
  runOnce "$@"
done
exit "$status"
