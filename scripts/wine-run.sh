#!/usr/bin/env bash
# Runs a Windows program under wine in the wine prefix PREFIX, made first when it is missing,
# with the settings of the tests (wine-prefix.sh). The cross build's emulator: CMake runs
# every cross-built program through it, the build's generators and ctest's tests alike, so
# that none of them runs in the default ~/.wine.
# Usage: scripts/wine-run.sh PREFIX PROGRAM [ARGUMENT...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh"
export_wine_settings "$1"
shift
make_wine_prefix "$WINEPREFIX.boot.log"
LC_ALL=$wine_locale exec wine "$@"
