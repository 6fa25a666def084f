#!/usr/bin/env bash
# Cross-builds everything for 64-bit Windows, the Win32 window velmora.exe included, and runs
# the tests under wine in a wine prefix of its own inside the build folder; the window's tests
# drive velmora.exe on an X server of their own. Builds the Windows package and installs, uses
# and uninstalls it under wine (tests/package/install_test.sh). Everything runs with an empty
# home folder of its own, which must still be empty at the end: nothing of wine's, the build's
# or the tests' is written into $HOME. Quiet unless something fails.
# Usage: scripts/test-windows.sh [build-folder [native-build-folder]]
#   build-folder defaults to build-windows. With a native build, the Windows and the Linux
#   velmora-convert must also write the very same bytes for the same source.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build-windows}")
native=${2:+$(realpath -m "$2")}
jobs=$(nproc)
mkdir -p "$build"
log="$build/test-windows.log"

# A home folder that nothing may write into (checked at the end).
home="$build/home"
rm -rf "$home" && mkdir -p "$home"
export HOME=$home

source scripts/wine-prefix.sh
export_wine_settings "$build/wineprefix"
unset DISPLAY  # windows go to this run's own X server only

# Runs a step with its output in the log; shows the log only when the step fails.
quiet() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "test-windows: failed: $*" >&2
    exit 1
  fi
}

make_wine_prefix "$build/wineboot.log"

# The window's tests use velmora.exe as a person would, on an X server of this run's own. It
# is there before the wine server starts: the first program of the server makes the desktop
# that every later window joins, and a desktop made without a display shows no window.
source scripts/wine-window.sh
xvfb_pid=
package_test=
# Every way out waits for the package test, then ends this run's wine server and X server.
finish() {
  [[ -n $package_test ]] && wait "$package_test" 2>/dev/null
  stop_wine_server
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT
start_x_server "$build"
start_wine_server
quiet apply_window_settings "$build"

quiet cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_APP=ON -DVELMORA_BUILD_BENCH=OFF
# The build runs its generators through the emulator with no prefix given, as a plain
# `cmake --build` does: it finds the build folder's own.
quiet env -u WINEPREFIX cmake --build "$build" -j "$jobs"

# The package tests need only the built programs and wine prefixes and an X server of their
# own, so they run beside the tests: the silent one builds the package, the person's uses it.
package_output="$build/package-test.out"
(bash tests/package/install_test.sh "$build" ${native:+"$native"} &&
  bash tests/package/person_test.sh "$build") >"$package_output" 2>&1 &
package_test=$!

quiet ctest --test-dir "$build" --output-on-failure -j "$jobs"
sed -n "s/^.*tests passed.*$/windows: &/p" "$log"

if [ -n "$native" ] && [ -x "$native/bin/velmora-convert" ]; then
  same="$build/same-bytes"
  rm -rf "$same" && mkdir -p "$same"
  # "qel" in the targets' names keeps the filler, which draws random numbers, out.
  quiet "$native/bin/velmora-gensource" --ranges 100000 --seed 3 "$same/source.dat"
  quiet "$native/bin/velmora-convert" "$same/source.dat" "$same/qel-linux.mdb"
  (cd "$same" && quiet wine "$build/bin/velmora-convert.exe" source.dat qel-windows.mdb)
  if ! cmp -s "$same/qel-linux.mdb" "$same/qel-windows.mdb"; then
    echo "test-windows: the Windows and the Linux build wrote different databases:" >&2
    cmp "$same/qel-linux.mdb" "$same/qel-windows.mdb" >&2 || true
    exit 1
  fi
  rm -rf "$same"
  echo "windows: the Windows build writes the same bytes as the Linux build"
fi

if ! wait "$package_test"; then
  cat "$package_output"
  echo "test-windows: the package test failed" >&2
  exit 1
fi
sed 's/^/windows: /' "$package_output"

# Whatever wrote into the home folder would have written into the user's.
written=$(cd "$home" && find . -mindepth 1 | sed 's|^\./||' | sort)
if [ -n "$written" ]; then
  echo "test-windows: written into the home folder \$HOME:" >&2
  echo "$written" >&2
  exit 1
fi
echo "windows: nothing written into the home folder"
