#!/usr/bin/env bash
# Installs, on Debian as root, whatever the build and the tests need and is not there yet.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ make pkg-config clang-format
  libgtest-dev googletest libbenchmark-dev libsqlite3-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  mdbtools
  xvfb xauth x11-apps imagemagick fonts-wqy-zenhei fonts-wqy-microhei xdotool libx11-dev
  clang libclang-rt-14-dev
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 nsis
  # Without its preloader wine now and then cannot start a program (scripts/wine-prefix.sh).
  wine64-preloader
  # The icons and versions of the Windows programs, read back by tests/package.
  icoutils
  # wine runs in our users' locale, zh_CN (scripts/wine-prefix.sh).
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from another packaging that bundles npm; only a missing command counts.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# wine takes its locale from the system's own.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  echo "setup: making the locale zh_CN.UTF-8"
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

# The independent reader of our .mdb files, pinned by its lock file.
if [[ -f tests/oracle/package-lock.json && ! -d tests/oracle/node_modules/mdb-reader ]]; then
  (cd tests/oracle && npm ci --no-audit --no-fund --loglevel=error)
fi
