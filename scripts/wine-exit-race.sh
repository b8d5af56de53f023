#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows the Wine exit crash that cmake/wine-run.sh runs again: a program that
# starts a thread and returns from main at once sometimes kills Wine with
# SIGSEGV (exit status 139), while the same program waiting for its thread
# to start never does. None of our code is involved. Prints how often each
# exited with each status.
#   scripts/wine-exit-race.sh [RUNS] [PARALLEL]     (default 1000 and 6)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-1000}"
parallel="${2:-6}"

source scripts/wine-prefix.sh
export WINEDEBUG=-all
work="$WINEPREFIX/exit-race"
mkdir -p "$work"

cat >"$work/race.c" <<'PROGRAM'
#include <windows.h>

static HANDLE started;

static DWORD WINAPI idle(LPVOID unused) {
    (void)unused;
    SetEvent(started);
    Sleep(INFINITE);
    return 0;
}

/* With an argument, main waits until the thread runs before returning. */
int main(int argc, char** argv) {
    (void)argv;
    started = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE thread = CreateThread(NULL, 0, idle, NULL, 0, NULL);
    if (started == NULL || thread == NULL) return 2;
    if (argc > 1) WaitForSingleObject(started, INFINITE);
    return 0;
}
PROGRAM
i686-w64-mingw32-gcc -O2 -o "$work/race.exe" "$work/race.c"

for mode in exits-at-once waits-for-thread; do
  arg=""
  [[ $mode == waits-for-thread ]] && arg="wait"
  echo "$mode: exit statuses of $runs runs"
  # shellcheck disable=SC2016 # $0 and $1 are the inner shell's
  seq "$runs" | xargs -P "$parallel" -I{} sh -c 'wine "$0" $1 >/dev/null 2>&1; echo $?' "$work/race.exe" "$arg" |
    sort | uniq -c
done
