#!/usr/bin/env bash
# The plug-in in a real host: Ardour's headless Lua session tool with its Dummy backend, HOME on a temporary
# folder holding the built bundles. A session with an LV2 track and a VST3 track is made, saved, reopened and
# exported track by track, and the exports are compared.
#   ardour-session-test.sh VST3_BUNDLE LV2_BUNDLE
# Each step is its own process under a timeout and is judged by the file it writes: the packaged Ardour may
# crash while exiting after its work is done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
vst3="$1"
lv2="$2"

lua="$(command -v ardour7-lua || true)"
if [ -z "$lua" ]; then
  echo "ardour7-lua is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
libs="$(sed -n 's|^export LD_LIBRARY_PATH=\([^$:]*\).*|\1|p' "$lua")"
scanner="${libs:-/usr/lib/ardour7}/ardour-vst3-scanner"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$HOME/.config/ardour7/scripts" "$HOME/.config/ardour7/export"
# Time stamps kept: the host's VST3 scanner skips a bundle whose time stamp equals its cache's to the second.
cp -a "$lv2" "$HOME/.lv2/"
cp -a "$vst3" "$HOME/.vst3/"
cp "$here/burst-dsp.lua" "$HOME/.config/ardour7/scripts/session_test_burst.lua"
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="discover-plugins-on-start" value="1"/>
  </Config>
</Ardour>
XML
# Exports as 32-bit float, so that the two formats can be compared sample for sample.
cat > "$HOME/.config/ardour7/export/orvalume-test.preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="0b7a4c1e-6f52-4d7e-9a31-5c2f0e8d9b17" name="Orvalume test float">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="1"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
XML

# The host lists a VST3 plug-in from its scanner's cache.
LD_LIBRARY_PATH="${libs:-/usr/lib/ardour7}" timeout 30 "$scanner" -q "$HOME/.vst3/$(basename "$vst3")" \
  > "$work/scan.log" 2>&1 || true

# A step is tried up to three times: now and then the packaged host crashes in its own export code before the
# step is done (a crash while exiting, after the step wrote its file, is not a failure).
steps=0
step() {
  local name="$1" expect="$2"; shift 2
  local start=$SECONDS log
  for attempt in 1 2 3; do
    log="$work/step$((++steps)).log"
    timeout 60 "$lua" "$here/$name.lua" "$work" "$here" "$@" > "$log" 2>&1 || true
    if ls $expect > /dev/null 2>&1; then
      echo "step '$name ${1:-}' done in $((SECONDS - start)) s (attempt $attempt)"
      return 0
    fi
  done
  echo "step '$name ${1:-}' wrote nothing; its last output:" >&2
  cat "$log" >&2
  exit 1
}

step create "$work/created"
step reopen "$work/reopened"
step export "$work/exported-LV2" LV2
step export "$work/exported-VST3" VST3
step check "$work/verdict" $(ls "$work"/LV2/*.wav) $(ls "$work"/VST3/*.wav) "$work/verdict"
echo "shown after creating:"; cat "$work/created"
echo "shown after reopening:"; cat "$work/reopened"
cat "$work/verdict"
