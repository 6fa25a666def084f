#!/usr/bin/env bash
# velmora.exe at the screen densities 96, 120, 144 and 192 dots per inch, under wine on the test
# run's X server, in a wine prefix of the test's own (made once in the build folder) whose
# density is set before each: window_density_tests.exe measures the window from screenshots.
# Skipped (77) without an X server.
# Usage: densities_test.sh BUILD-FOLDER ARTIFACTS-FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
artifacts=$(realpath -m "$2")
[[ -n ${DISPLAY:-} ]] || { echo "no X display: scripts/test-windows.sh starts one"; exit 77; }
mkdir -p "$artifacts"

source scripts/wine-prefix.sh
source scripts/wine-window.sh
export_wine_settings "$build/densities-wineprefix"
log="$build/densities-test.log"
make_wine_prefix "$build/densities-wineboot.log"
trap stop_wine_server EXIT
apply_window_settings "$WINEPREFIX" >"$log" 2>&1 || { cat "$log"; exit 1; }

for dpi in 96 120 144 192; do
  set_screen_density "$WINEPREFIX" "$dpi" >"$log" 2>&1 || { cat "$log"; exit 1; }
  echo "== $dpi dots per inch"
  VELMORA_DENSITY=$dpi VELMORA_WINDOW_ARTIFACTS=$artifacts \
    wine "$build/bin/window_density_tests.exe"
done
