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
set -uo pipefail
export WINEDEBUG="${WINEDEBUG:--all,err+module}"

# The exit status bash gives a child that SIGSEGV killed.
readonly WINE_SEGV_STATUS=139
readonly MAX_RETRIES=3

stdoutCopy="$(mktemp "${TMPDIR:-/tmp}/tarn-wine-run.XXXXXX")"
trap 'rm -f "$stdoutCopy"' EXIT

# Runs the program with its stdout copied to $stdoutCopy; stderr and stdin
# pass straight through. Sets `status`.
runOnce() {
  wine "$@" | tee "$stdoutCopy"
  status=${PIPESTATUS[0]}
}

# True when the run passed as a test and only Wine's exit crashed it.
diedAfterPassing() {
  [[ $status -eq $WINE_SEGV_STATUS ]] &&
    grep -q '^\[  PASSED  \] ' "$stdoutCopy" &&
    ! grep -q '^\[  FAILED  \] ' "$stdoutCopy"
}

runOnce "$@"
retries=0
while diedAfterPassing && [[ $retries -lt $MAX_RETRIES ]]; do
  retries=$((retries + 1))
  echo "wine-run.sh: Wine died with SIGSEGV at exit after the test passed; running it again: $*" >&2
  if [[ -n "${TARN_WINE_RETRY_LOG:-}" ]]; then
    echo "$(basename "$1") ${*:2}" >>"$TARN_WINE_RETRY_LOG"
  fi
  runOnce "$@"
done
exit "$status"
