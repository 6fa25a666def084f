#!/usr/bin/env bash
# The Qt window's run against velmora-convert's, side by side, offscreen and, where Xvfb is
# installed, on a real X server. Not part of the test command.
#
#   bench/app_window/run.sh [BUILD_DIR] [RUNS]      (default: build, 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
program="$build/bin/bench_app_window"
if [[ ! -x $program ]]; then
  echo "run.sh: $program is missing; build first: cmake --build $build" >&2
  exit 1
fi
QT_QPA_PLATFORM=offscreen "$program" --runs "$runs"
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" env QT_QPA_PLATFORM=xcb "$program" --runs "$runs"
else
  echo "run.sh: xvfb-run is missing; no figure on a real X server" >&2
fi
