#!/usr/bin/env bash
# Fuzzes the plug-in's state restore (setStateInformation, and VST3 state streams as the plug-in's layer reads
# them) with libFuzzer for a bounded time.
#   scripts/fuzz-state.sh [SECONDS]      (default 60)
# Builds with the distribution's clang in its own folder (build-fuzz; BUILD_DIR overrides), configured once.
# The corpus is kept in the build folder between runs and starts from a saved state of a new instance.
# Exits non-zero when the fuzzer finds a crash, a hang, a leak or undefined behaviour; the reproducer is
# written to the build folder's fuzz-artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
BUILD_DIR="${BUILD_DIR:-build-fuzz}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_FUZZ=ON \
    -DORV_BUILD_BENCHMARKS=OFF -DORV_BUILD_PLUGIN=OFF -DORV_PLUGIN_HOSTING=OFF ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" --parallel "${JOBS:-4}" --target orv_fuzz_state

corpus="$BUILD_DIR/fuzz-corpus/state"
artifacts="$BUILD_DIR/fuzz-artifacts/"
mkdir -p "$corpus" "$artifacts"
# Seeds: the text of a new instance's state and a minimal root, both behind the text framing (first byte odd).
if [ -z "$(ls -A "$corpus")" ]; then
  printf '\x01<?xml version="1.0" encoding="UTF-8"?>\n<MYPLUGINSETTINGS _0="1.0" _1="0.45" _7="0.2" _33="0.5"><PluginState LastPresetRecorded="" InstantiationVersion="3.15.0" ParameterLockStates="{&quot;0&quot;:false}" MidiMap="[[1,7,16]]"/></MYPLUGINSETTINGS>' > "$corpus/seed-state"
  printf '\x01<MYPLUGINSETTINGS/>' > "$corpus/seed-root"
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Inputs that once failed are run first at every start, from the source tree (the corpus only adds to them), with
# VST3 state streams as the component receives them (the first byte's framing is the target's head comment).
"$BUILD_DIR/tests/fuzz/orv_fuzz_state" "$corpus" tests/fuzz/state-regressions tests/fuzz/state-seeds -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
  -max_len=65536 -artifact_prefix="$artifacts" -print_final_stats=1
