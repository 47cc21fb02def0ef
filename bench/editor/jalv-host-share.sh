#!/usr/bin/env bash
# The editor in a real host while audio runs: jalv hosting the built LV2 on a dummy JACK server, the console
# jalv (no editor) against jalv.gtk3 with the editor open on a virtual display, each with silence and with a
# steady 1 kHz tone at -6 dBFS from orv_tone_client. For each case it reports the host process's share of one
# core (all its threads, llvmpipe's included) over the measuring time, and the frames the editor swapped in
# it (Mesa's frame counter, GALLIUM_HUD=fps dumped each second with the overlay hidden). A case ending in
# "-pane" opens the window with the advanced pane, where the meters are; without it the window shows none, and
# only the gate's band (the gate is off by default) would follow the audio. Each case starts its own JACK
# server, host and display, one after another.
#
#   bash bench/editor/jalv-host-share.sh [runs]      (BUILD_DIR, SETTLE_S, MEASURE_S, CASES override)
#
# Needs jalv, jackd2 and xvfb (scripts/install-deps.sh) and the targets Orvalume_LV2 and orv_tone_client.
set -euo pipefail
cd "$(dirname "$0")/../.."

RUNS="${1:-5}"
BUILD_DIR="${BUILD_DIR:-build}"
SETTLE_S="${SETTLE_S:-6}"
MEASURE_S="${MEASURE_S:-10}"
CASES="${CASES:-console-silence gtk-silence gtk-silence-pane console-tone gtk-tone gtk-tone-pane}"
URI="https://tavrosine.example/orvalume"
# LV2_DIR: a folder holding another Orvalume.lv2 (an earlier build, to compare).
BUNDLE_DIR="${LV2_DIR:-$PWD/$BUILD_DIR/plugin/Orvalume_artefacts/Release/LV2}"
TONE="$PWD/$BUILD_DIR/bench/editor/orv_tone_client"

for tool in jalv jalv.gtk3 jackd jack_connect xvfb-run; do
  command -v "$tool" > /dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done
[ -f "$BUNDLE_DIR/Orvalume.lv2/libOrvalume.so" ] || { echo "build Orvalume_LV2 first ($BUNDLE_DIR)" >&2; exit 1; }
[ -x "$TONE" ] || { echo "build orv_tone_client first ($TONE)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  # Only what this script started, newest first; xvfb-run's display and host are its children.
  local all=()
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    all+=($(pgrep -P "${pids[$i]}" 2> /dev/null || true) "${pids[$i]}")
  done
  for pid in "${all[@]}"; do kill "$pid" 2> /dev/null || true; done
  # A JACK server that quits in its own time leaves its slot in the shared registry free for the next.
  for _ in $(seq 1 50); do
    local alive=0
    for pid in "${all[@]}"; do kill -0 "$pid" 2> /dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.1
  done
  for pid in "${all[@]}"; do kill -9 "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  pids=()
}
trap 'cleanup; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

ticks_per_s="$(getconf CLK_TCK)"
# utime + stime of a process, all threads, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The same for the threads whose name begins with a prefix (threads inherit the name of the one that
# started them).
thread_ticks() {
  local sum=0 t comm
  for t in /proc/"$1"/task/*; do
    comm="$(cat "$t/comm" 2> /dev/null || true)"
    case "$comm" in "$2"*) sum=$((sum + $(awk '{ print $14 + $15 }' "$t/stat" 2> /dev/null || echo 0))) ;; esac
  done
  echo "$sum"
}

# Waits until a JACK port exists (the host registers its ports once the plug-in is instantiated).
wait_port() {
  for _ in $(seq 1 200); do
    jack_lsp 2> /dev/null | grep -qx "$1" && return 0
    sleep 0.1
  done
  return 1
}

run_case() {
  local case="$1" run="$2"
  # One name for every case: JACK keeps a slot per server name in a registry of eight, which a server that
  # did not quit in its own time leaves taken until a server of the same name reclaims it.
  local server="orvbench"
  local home="$work/home-$case-$run"
  mkdir -p "$home"
  local kind="${case%%-*}" signal="${case#*-}"
  signal="${signal%%-*}"
  if [ "${case%-pane}" != "$case" ]; then
    # The meters are in the advanced pane: the preference that opens it with the window.
    mkdir -p "$home/.config/Tavrosine"
    echo '{ "AlwaysOpenAdvPane": 1, "UIScale": 100 }' > "$home/.config/Tavrosine/com.tavrosine.0417.json"
  fi
  export JACK_DEFAULT_SERVER="$server"
  export JACK_NO_AUDIO_RESERVATION=1
  jackd -n "$server" -r -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
  pids+=($!)
  local ready=0
  for _ in $(seq 1 100); do
    if jack_lsp > /dev/null 2>&1; then ready=1; break; fi
    sleep 0.1
  done
  [ "$ready" = 1 ] || { echo "the JACK server did not start" >&2; cat "$work/jackd.log" >&2; return 1; }

  local log="$work/host-$case-$run.log"
  local hud="$work/hud-$case-$run"
  mkdir -p "$hud"
  touch "$hud/fps"
  local client="orvhost"
  case "$kind" in
    console)
      # The console host reads commands from its input: one that stays open and says nothing.
      rm -f "$work/input"
      mkfifo "$work/input"
      sleep 100000 > "$work/input" &
      pids+=($!)
      HOME="$home" LV2_PATH="$BUNDLE_DIR" jalv -n "$client" "$URI" < "$work/input" > "$log" 2>&1 &
      pids+=($!)
      ;;
    gtk)
      HOME="$home" LV2_PATH="$BUNDLE_DIR" GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=1 \
        GALLIUM_HUD_DUMP_DIR="$hud" \
        xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" jalv.gtk3 -s -n "$client" "$URI" > "$log" 2>&1 &
      pids+=($!)
      ;;
  esac
  wait_port "$client:audio_in_1" || { echo "the host did not start ($case)" >&2; cat "$log" >&2; return 1; }
  # The editor's host is xvfb-run's child.
  local host="${pids[-1]}"
  if [ "$kind" = gtk ]; then
    host="$(pgrep -n -x jalv.gtk3 -P "${pids[-1]}")"
  fi

  if [ "$signal" = tone ]; then
    "$TONE" orvtone 1000 -6 > /dev/null 2>&1 &
    pids+=($!)
    wait_port "orvtone:out_1"
    jack_connect orvtone:out_1 "$client:audio_in_1"
    jack_connect orvtone:out_2 "$client:audio_in_2"
  fi

  sleep "$SETTLE_S"
  local s0 t0 w0
  s0="$(wc -l < "$hud/fps")"
  t0="$(cpu_ticks "$host")"
  local r0 l0
  r0="$(thread_ticks "$host" "OpenGL Render")"
  l0="$(thread_ticks "$host" llvmpipe)"
  w0="$(date +%s.%N)"
  sleep "$MEASURE_S"
  local s1 t1 w1
  s1="$(wc -l < "$hud/fps")"
  t1="$(cpu_ticks "$host")"
  local r1 l1
  r1="$(thread_ticks "$host" "OpenGL Render")"
  l1="$(thread_ticks "$host" llvmpipe)"
  w1="$(date +%s.%N)"
  # One line of frames per second each second: the lines the measuring window added.
  local frames
  frames="$(sed -n "$((s0 + 1)),${s1}p" "$hud/fps" | awk '{ s += $1 } END { printf "%.0f", s }')"
  local load
  load="$(cut -d' ' -f1 /proc/loadavg)"
  awk -v c="$case" -v r="$run" -v t="$((t1 - t0))" -v rt="$((r1 - r0))" -v lt="$((l1 - l0))" -v hz="$ticks_per_s" \
    -v w0="$w0" -v w1="$w1" -v f="$frames" -v l="$load" \
    'BEGIN { s = 100 / hz / (w1 - w0)
             printf "%-16s run %d  cpu %6.1f %%  frames %5d  load %s  render thread %5.1f %%  llvmpipe %5.1f %%\n",
                    c, r, t * s, f, l, rt * s, lt * s }'
  cleanup
  unset JACK_DEFAULT_SERVER
}

for run in $(seq 1 "$RUNS"); do
  for c in $CASES; do
    run_case "$c" "$run" || { echo "case $c failed in run $run" >&2; exit 1; }
  done
done | tee "$work/results.txt"
[ "${PIPESTATUS[0]}" = 0 ] || exit 1

echo
echo "medians of $RUNS runs (share of one core; frames in ${MEASURE_S} s):"
for c in $CASES; do
  awk -v c="$c" 'BEGIN { n = 0 } $1 == c { cpu[n] = $5; fr[n] = $8; rt[n] = $13; lp[n] = $16; n++ }
    function median(a, n,    i, j, t) {
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n - 1) / 2] : (a[n / 2 - 1] + a[n / 2]) / 2
    }
    END { if (n) printf "%-16s cpu %6.1f %%  frames %6.1f  render thread %5.1f %%  llvmpipe %5.1f %%\n",
                        c, median(cpu, n), median(fr, n), median(rt, n), median(lp, n) }' "$work/results.txt"
done
