#!/usr/bin/env bash
# Runs the window and end-to-end tests on a loaded machine: six busy loops, each pinned to one of cores 0-5,
# beside `ctest --parallel 6` over the tests labelled ui or e2e, several times over. Every test waits for what
# it needs, however late a loaded machine runs it, so every run must pass at the first try: the runs stop at
# the first that does not, and the script fails.
#   scripts/loaded-tests.sh [RUNS] [CTEST ARGUMENTS...]
# RUNS is 5 unless given. Further arguments go to ctest, e.g. -R 'Screenshots|EditorMenusE2E' to load a few
# tests only. The tests must be built already (scripts/build.sh); BUILD_DIR names another build folder, and
# LABELS (a regular expression for ctest -L, '^(ui|e2e)$' unless set) other labels.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
LABELS="${LABELS:-^(ui|e2e)\$}"
runs="${1:-5}"
[ $# -gt 0 ] && shift

busy=()
stop_busy() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
}
trap stop_busy EXIT
trap 'exit 130' INT TERM
for core in 0 1 2 3 4 5; do
  taskset -c "$core" sh -c 'while :; do :; done' &
  busy+=("$!")
done

for run in $(seq 1 "$runs"); do
  echo "=== loaded run $run of $runs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
  if ! ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel 6 -L "$LABELS" "$@"; then
    echo "!!! loaded run $run of $runs failed at the first try" >&2
    exit 1
  fi
done
echo "=== all $runs loaded runs passed at the first try; load average $(cut -d' ' -f1-3 /proc/loadavg)"
