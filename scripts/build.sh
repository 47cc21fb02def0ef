#!/usr/bin/env bash
# Configures (once) and builds the project in ./build. Extra arguments go to the build tool (e.g. a target).
set -euo pipefail
cd "$(dirname "$0")/.."
# Lets ccache share results between clones of the repository in different folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
BUILD_DIR="${BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # On fewer than four cores the benchmarks are left out, so a small machine builds and tests everything else
  # well inside an hour; -DORV_BUILD_BENCHMARKS=ON in CMAKE_ARGS builds them there too.
  size_args=""
  if [ "$(nproc)" -lt 4 ]; then
    size_args="-DORV_BUILD_BENCHMARKS=OFF"
    echo "on $(nproc) cores: no benchmarks (machines of four cores or more build them)"
  fi
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" $size_args ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" -- "$@"
