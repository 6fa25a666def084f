#!/usr/bin/env bash
# How long the program takes to end once its window is closed, idle: under Xvfb, the window is
# asked to close as its close button would, and the time until the process has exited is taken
# RUNS times; prints each figure and the median, in milliseconds. Not part of the test command.
#
#   bench/app_window/exit.sh [BUILD_DIR] [RUNS]      (default: build, 9)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-9}
for needed in "$build/bin/velmora" "$build/bin/xvfb_close_window"; do
  [[ -x $needed ]] || { echo "exit.sh: $needed is missing; build first" >&2; exit 1; }
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "exit.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
trap '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

figures=()
for ((run = 1; run <= runs; run++)); do
  QT_QPA_PLATFORM=xcb "$build/bin/velmora" >"$work/app.log" 2>&1 &
  app=$!
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n1)
  sleep 0.5  # idle, shown and painted
  start=$(date +%s%N)
  "$build/bin/xvfb_close_window" "$window"
  wait "$app" || true  # a sanitized build may end with its leak report
  figures+=($((($(date +%s%N) - start) / 1000000)))
done
sorted=($(printf '%s\n' "${figures[@]}" | sort -n))
echo "close to exit, ms: ${figures[*]}"
echo "median ${sorted[$((runs / 2))]} ms over $runs runs"
