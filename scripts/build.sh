#!/usr/bin/env bash
# Configures (once) and builds the project in ./build. Extra arguments go to the build tool (e.g. a target).
set -euo pipefail
cd "$(dirname "$0")/.."
# Lets ccache share results between clones of the repository in different folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
BUILD_DIR="${BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" -- "$@"
