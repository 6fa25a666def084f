#!/usr/bin/env bash
# Cross-builds the parts that are not the window for 64-bit Windows and runs their tests under
# wine, in a wine prefix of its own inside the build folder; builds the Windows package and
# installs, uses and uninstalls it under wine (tests/package/install_test.sh). Quiet unless
# something fails.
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

# The package test needs only the built programs and a wine prefix of its own, so it runs
# beside the tests; every way out of this script waits for it.
package_output="$build/package-test.out"
bash tests/package/install_test.sh "$build" ${native:+"$native"} >"$package_output" 2>&1 &
package_test=$!
trap 'wait' EXIT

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
