#!/usr/bin/env bash
# Builds the plug-in and writes pictures of its editor (basic and advanced, every control at each end of its
# range, the preset browser, a Save form being filled in and one that could not write, the diagnostics menu and
# the notice of a page that could not be opened; light and dark, 100 % and 200 %) into build/screenshots,
# through the built VST3 on a virtual display large enough for 200 %. A picture whose view never shows fails
# the run.
#   scripts/screenshots.sh [--plugin PATH(.vst3|.lv2)] [--out FOLDER] [--language CODE]
# With --language (es, pt, fr, it, ar, ko, ja, zh-Hans, zh-Hant) only the basic and advanced window are
# written, in that language.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh orv-screenshot Orvalume_VST3 Orvalume_LV2
args=("$@")
if [[ " ${args[*]-} " != *" --out "* ]]; then args+=(--out "$PWD/${BUILD_DIR:-build}/screenshots"); fi
xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" "${BUILD_DIR:-build}/tools/orv-screenshot" "${args[@]}"
