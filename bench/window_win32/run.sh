#!/usr/bin/env bash
# The Windows window's run against velmora-convert.exe, cross-built with mingw-w64 and run
# under wine on an X server of its own. Not part of the test command.
#
#   bench/window_win32/run.sh [BUILD_DIR] [RUNS]      (default: build-windows-bench, 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${1:-build-windows-bench}")
runs=${2:-5}
mkdir -p "$build"

# The build runs programs under wine too: in the benchmark's own prefix, from the start.
source scripts/wine-prefix.sh
export_wine_settings "$build/wineprefix"
unset DISPLAY
make_wine_prefix "$build/wineboot.log"

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_APP=ON -DVELMORA_BUILD_BENCH=ON \
  -DVELMORA_BUILD_TESTS=OFF >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j 6 --target bench_window_win32 >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; exit 1; }

source scripts/wine-window.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-window.XXXXXX")
xvfb_pid=
cleanup() {
  # The wine server's helpers go first, or they complain about the X server leaving.
  stop_wine_server
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_x_server "$work"
# After the X server: the server's first program makes the desktop every window joins.
start_wine_server
apply_window_settings "$work" >/dev/null 2>&1
wine "$build/bin/bench_window_win32.exe" --runs "$runs"
