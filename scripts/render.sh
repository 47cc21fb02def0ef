#!/usr/bin/env bash
# Installs the dependencies, builds the plug-ins and renders a test sound through the built VST3.
# Arguments go to the render host (see tools/orv_render.cpp), e.g. --in my.wav --out wet.wav --param 1=0.5
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh orv-render Orvalume_All
exec build/tools/orv-render "$@"
