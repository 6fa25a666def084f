#!/usr/bin/env bash
# Cross-builds the parts that are not the window for 64-bit Windows and runs their tests under
# wine, in a wine prefix of its own inside the build folder. Quiet unless something fails.
# Usage: scripts/test-windows.sh [build-folder]   (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-windows}")
jobs=$(nproc)
mkdir -p "$build"
log="$build/test-windows.log"

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono, Gecko or menu entries: nothing here needs them, and the installers want a display.
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
unset DISPLAY

# Runs a step with its output in the log; shows the log only when the step fails.
quiet() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "test-windows: failed: $*" >&2
    exit 1
  fi
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # The first start makes the prefix (some ten seconds); its helpers outlive wineboot, so
  # wait for them rather than let them write into the next step's log.
  wineboot --init >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; exit 1; }
  wineserver -w
fi
# One wine server for the whole run instead of one per test program; it ends by itself.
wineserver -p 30 >/dev/null 2>&1 || true  # already running is fine

quiet cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_BENCH=OFF
quiet cmake --build "$build" -j "$jobs"
quiet ctest --test-dir "$build" --output-on-failure -j "$jobs"
sed -n "s/^.*tests passed.*$/windows: &/p" "$log"
