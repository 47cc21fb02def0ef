#!/usr/bin/env bash
# Installs every system package the build, the tests and the benchmarks need.
# Idempotent: safe to run again; apt-get skips what is already installed.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev
  # 16-byte atomics (the controls hand their handle rectangles to the render thread as one)
  libatomic1
  # names the commit a build comes from in the diagnostics report
  git
  # framework and data
  juce-modules-source juce-tools nlohmann-json3-dev
  # what the framework's modules link on Linux
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl-dev libglu1-mesa-dev mesa-common-dev
  # real clicks into a hosted editor (another module) for the end-to-end tests
  libxtst-dev
  # the GL tests and benchmarks draw through Mesa's software rasteriser (llvmpipe) on a virtual display
  libgl1-mesa-dri
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth binutils
  # the memory checker under which an end-to-end test calls the built VST3 (the sanitizer builds have no plug-ins)
  valgrind
  # profiling the benchmarks (perf record/report; see bench/README.md)
  linux-perf
  # the editor in a real host while audio runs (bench/editor/jalv-host-share.sh): jalv's console and GTK
  # hosts, and the JACK server whose dummy driver feeds them (the tone client links libjack, above)
  jalv jackd2
  # a real host for the session test (its headless Lua session tool), and the LV2 specification data from
  # which hosts learn a plug-in's class
  ardour lv2-dev
  # the LV2 validator's checker (sord_validate, which lv2-dev's lv2_validate runs) and lilv's lv2info, for the
  # test that holds the built bundle's description to the format
  sordi lilv-utils
  # vector routines
  libfftw3-dev libsleef-dev
  # 2D graphics and text: rasteriser, font engine, shaping, bidi and line breaking, font fallback, a test font
  libcairo2-dev libharfbuzz-dev libicu-dev fonts-inter fonts-dejavu-core
  # builds our fonts and artwork at build time, and the small variable font the text tests vary
  python3-fonttools
  # the translated labels of the artwork: faces for Arabic and the CJK languages (SIL OFL) that the build
  # turns into outlines, and the shaper that joins and orders Arabic for it
  fonts-noto-core fonts-noto-cjk libharfbuzz-bin
  # the languages test checks the Chinese tables against OpenCC's simplified and traditional characters
  opencc libopencc-data
)

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
