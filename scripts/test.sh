#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd "${BUILD_DIR:-build}"

# Every test waits for what it needs, so every test is expected to pass at the first try. The second run
# of a test that failed is only a guard: a test that passes then does not fail the build, but it is named
# loudly at the end, so a test that depends on timing never hides behind the retry.
first_failures=""
if ! ctest --output-on-failure --parallel "$(nproc)" --timeout 900; then
  if [ ! -s Testing/Temporary/LastTestsFailed.log ]; then
    echo "ctest failed without naming a failed test" >&2
    exit 1
  fi
  first_failures="$(cut -d: -f2- Testing/Temporary/LastTestsFailed.log)"
fi
[ -z "$first_failures" ] && exit 0

# The failed tests again, one at a time, by exact name.
second_failures=""
while IFS= read -r name; do
  [ -z "$name" ] && continue
  pattern="^$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  if ! ctest --output-on-failure --timeout 900 -R "$pattern"; then
    second_failures+="$name"$'\n'
  fi
done <<< "$first_failures"

echo
echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
echo "!!! FAILED AT THE FIRST TRY (each needs a fix, even the ones that passed on the second run):"
while IFS= read -r name; do
  [ -n "$name" ] && echo "!!!   $name"
done <<< "$first_failures"
if [ -n "$second_failures" ]; then
  echo "!!! FAILED TWICE (the build fails):"
  while IFS= read -r name; do
    [ -n "$name" ] && echo "!!!   $name"
  done <<< "$second_failures"
fi
echo "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
[ -z "$second_failures" ]
