#!/usr/bin/env bash
# Installs the dependencies, builds the plug-ins and renders a test sound through the built VST3.
# Arguments go to the render host (see tools/orv_render.cpp), e.g. --in my.wav --out wet.wav --param 1=0.5
# Paths in them are the caller's: the render host runs in the folder the script was called from.
set -euo pipefail
caller="$PWD"
cd "$(dirname "$0")/.."
root="$PWD"
bash scripts/install-deps.sh
bash scripts/build.sh orv-render Orvalume_All
cd "$caller"
exec "$root/build/tools/orv-render" "$@"
