#!/usr/bin/env bash
# Builds the given test targets with a sanitizer and runs their tests.
#   scripts/sanitize.sh address|thread TARGET... [-- CTEST_ARGS...]
# "address" is AddressSanitizer with UndefinedBehaviorSanitizer, "thread" ThreadSanitizer. Each kind has
# its own build folder (build-asan, build-tsan; BUILD_DIR overrides), configured once; only the named
# targets are built, and only their tests run, as many at a time as there are cores (JOBS overrides).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: $0 address|thread TARGET... [-- CTEST_ARGS...]" >&2
  exit 2
fi
kind="$1"; shift
case "$kind" in
  address) default_dir=build-asan ;;
  thread)  default_dir=build-tsan ;;
  *) echo "sanitizer must be address or thread, not '$kind'" >&2; exit 2 ;;
esac

targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
ctest_args=("$@")

BUILD_DIR="${BUILD_DIR:-$default_dir}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # Optimised with line tables: the sanitizers' reports name lines, the threaded tests still run at a useful
  # speed, and the compiler writes (and the linker reads) far less than with full debug information. Only the
  # libraries and tests a sanitizer runs are built: no plug-in formats, no benchmarks, and the framework without
  # its plug-in hosting (only the end-to-end tests, which no sanitizer build runs, load plug-ins).
  # SANITIZE_OPTIMISATION=-O1 compiles faster still, and the sanitizers see the same faults. Our libraries'
  # units are compiled eight at a time, as the tests' are in every build: nothing of this build ships.
  flags="${SANITIZE_OPTIMISATION:--O2} -g1 -DNDEBUG"
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE="$kind" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DORV_BUILD_PLUGIN=OFF -DORV_BUILD_BENCHMARKS=OFF -DORV_PLUGIN_HOSTING=OFF -DORV_UNITY_LIBRARIES=ON \
    ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}" --target "${targets[@]}"

# Any report fails the test: leaks and undefined behaviour included, and every thread-sanitizer warning.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
# Leaks inside system libraries that are not ours (scripts/lsan.supp says which and why) do not fail a test.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

# Every test carries its executable's name as a label (orv_add_test): run the tests of these executables only.
labels="$(IFS='|'; echo "${targets[*]}")"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "${JOBS:-$(nproc)}" --timeout 900 -L "^(${labels})\$" ${ctest_args[@]+"${ctest_args[@]}"}
