#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
# The window tests share one virtual display and a software rasteriser: a test that misses a timing on
# a loaded machine gets one more run; one that fails twice fails the build.
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 --repeat until-pass:2
