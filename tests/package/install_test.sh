#!/usr/bin/env bash
# Builds the Windows package, installs it silently under wine, converts a source with the
# installed programs, checks the database with mdbtools (and, given a native build, that it has
# the very bytes the Linux build writes), uninstalls silently and checks that nothing of the
# package is left; all of it into Program Files\Velmora, then once more into a folder chosen
# with /D=. While an installed program runs, the uninstaller and the installer refuse with a
# non-zero exit status and change nothing. The installer, the uninstaller and every installed
# program carry the icon and their version (resources_check.sh). The wine prefix is the test's
# own, so that waiting for its wine server to end waits for the uninstaller, which hands its
# work to a copy of itself and returns at once. Quiet unless something fails.
# Usage: tests/package/install_test.sh BUILD-FOLDER [NATIVE-BUILD-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
native=${2:+$(realpath "$2")}
log="$build/package-test.log"
work="$build/package-test"
ranges=20000

source scripts/wine-prefix.sh
# winemenubuilder stays off: no menu entries on this machine for the Start-menu entry.
export_wine_settings "$build/package-wineprefix"
unset DISPLAY

fail() {
  echo "package test: $*" >&2
  exit 1
}

# Runs a step with its output in the log; shows the log only when the step fails.
quiet() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    fail "failed: $*"
  fi
}

shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmora.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
# The default folder, and one chosen with /D= (the last argument, with no quotes, as NSIS wants
# it).
default_folder='C:\Program Files\Velmora'
chosen_folder='C:\Velmora'
unix_folder() { winepath -u "$1" 2>/dev/null; }

# A run that stopped halfway may have left an installation behind: start afresh then.
if [ -e "$WINEPREFIX/drive_c/Program Files/Velmora" ] || [ -e "$WINEPREFIX/drive_c/Velmora" ] ||
  [ -e "$shortcut" ]; then
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
# Making the prefix takes some ten seconds; the package is built meanwhile.
make_wine_prefix "$build/package-wineboot.log" >/dev/null 2>&1 &
making_prefix=$!

quiet cmake --build "$build" --target package
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
zip="$build/$name.zip"
setup="$build/$name-setup.exe"
[ -f "$zip" ] && [ -f "$setup" ] || fail "the package did not write $zip and $setup"
if ! wait "$making_prefix"; then
  cat "$build/package-wineboot.log"
  fail "could not make the wine prefix $WINEPREFIX"
fi

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
# What the resources hold, for people to read.
resources="$build/package-resources.txt"
quiet bash tests/package/resources_check.sh "$version" "$setup"
cp "$log" "$resources"

# The state of an installation, to compare before and after a refusal: every file with its
# size and time, the Start-menu entry, and the uninstall entry.
installation() {
  local folder=$1
  (cd "$folder" && find . -printf '%p %s %T@\n' | sort)
  ls -l --time-style=+%s.%N "$shortcut"
  wine reg query "$key" 2>&1
}

# A running installed program: velmora-dump.exe writing into a pipe that is read only once the
# uninstaller and the installer have been tried, and its mark is taken before it writes.
# Ends the program and waits for it.
refuse_while_running() {
  local folder_windows=$1 folder=$2
  local before pipe="$work/dump.pipe" dump
  before=$(installation "$folder")
  rm -f "$pipe" && mkfifo "$pipe"
  wine "$folder_windows\\velmora-dump.exe" "$(winepath -w "$work/source.dat")" >"$pipe" &
  dump=$!
  exec 3<"$pipe"
  head -c 1 <&3 >/dev/null || fail "velmora-dump.exe did not start"

  local status=0
  wine "$folder_windows\\Uninstall.exe" /S >"$log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "Uninstall.exe /S went on while velmora-dump.exe ran"
  status=0
  wine "$setup" /S "${@:3}" >"$log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "the installer went on while velmora-dump.exe ran"
  # Whatever the uninstaller's copy would have done, it has done by the time the server ends.
  cat <&3 >/dev/null
  exec 3<&-
  wait "$dump" || fail "velmora-dump.exe failed"
  wineserver -w
  [ "$(installation "$folder")" = "$before" ] ||
    fail "a refusal changed the installation:"$'\n'"$(diff <(echo "$before") <(installation "$folder"))"
}

# Installs into the Windows folder $1 with the installer's arguments after it, converts with
# the installed programs, uninstalls, and checks each step.
install_use_uninstall() {
  local folder_windows=$1
  shift
  quiet wine "$setup" /S "$@"
  local folder
  folder=$(unix_folder "$folder_windows")

  # The installed files are the zip's (below its one top folder) and the uninstaller's two.
  local expected installed
  expected=$( (cmake -E tar tf "$zip" | sed -n 's|^[^/]*/\(..*\)$|\1|p'
    echo Uninstall.exe
    echo Uninstall-core.exe) | sort)
  installed=$(cd "$folder" 2>/dev/null && find . -mindepth 1 | sed 's|^\./||' | sort) ||
    fail "nothing installed in $folder_windows"
  [ "$installed" = "$expected" ] ||
    fail "installed files differ from the zip's:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
  if grep -qx velmora.exe <<<"$expected"; then
    [ -f "$shortcut" ] || fail "no Start-menu entry Velmora"
    # The entry's working folder, a text of the link in UTF-16.
    iconv -f UTF-16LE -t UTF-8 -c "$shortcut" | grep -aqF '%USERPROFILE%\Documents' ||
      fail "the Start-menu entry does not start in the user's Documents"
  else
    [ ! -e "$shortcut" ] || fail "a Start-menu entry without the window"
  fi
  quiet bash tests/package/resources_check.sh "$version" "$folder/Uninstall.exe" \
    "$folder/Uninstall-core.exe"
  [ "$folder_windows" != "$default_folder" ] || cat "$log" >>"$resources"
  quiet wine reg query "$key" /v InstallLocation
  grep -qF "$folder_windows" "$log" || fail "the uninstall entry names another folder: $(cat "$log")"

  rm -rf "$work" && mkdir -p "$work"
  # "qel" in the target's name keeps the filler, which draws random numbers, out.
  (cd "$work" &&
    quiet wine "$folder_windows\\velmora-gensource.exe" --ranges "$ranges" --seed 11 source.dat &&
    quiet wine "$folder_windows\\velmora-convert.exe" source.dat qel-installed.mdb)
  local rows
  rows=$(mdb-export -H "$work/qel-installed.mdb" IPTABLE | wc -l)
  [ "$rows" -eq "$ranges" ] || fail "mdb-export reads $rows rows from $ranges ranges"
  if [ -n "$native" ] && [ -x "$native/bin/velmora-convert" ]; then
    quiet "$native/bin/velmora-convert" "$work/source.dat" "$work/qel-linux.mdb"
    cmp -s "$work/qel-linux.mdb" "$work/qel-installed.mdb" ||
      fail "the installed velmora-convert.exe and the Linux one wrote different databases"
  fi
  refuse_while_running "$folder_windows" "$folder" "$@"

  # The uninstaller hands its work to a copy of itself in the temp folder and returns at once;
  # the wine server of this prefix ends only after that copy has.
  quiet wine "$folder_windows\\Uninstall.exe" /S
  wineserver -w
  # The copy stays in the temp folder until Windows next starts: removed here, so that copies
  # do not pile up run after run.
  find "$WINEPREFIX/drive_c/users" -maxdepth 4 -name '~nsu*.tmp' -exec rm -rf {} +
  [ ! -e "$folder" ] || fail "left behind in $folder_windows: $(ls -A "$folder")"
  [ ! -e "$shortcut" ] || fail "the Start-menu entry is left"
  quiet wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  if wine reg query "$key" >"$log" 2>&1; then
    fail "the uninstall entry is left: $(cat "$log")"
  fi
  rm -rf "$work"
}

install_use_uninstall "$default_folder"
install_use_uninstall "$chosen_folder" "/D=$chosen_folder"

echo "package: $(realpath --relative-to=. "$setup") ($(stat -c %s "$setup") bytes) and" \
  "$(realpath --relative-to=. "$zip") ($(stat -c %s "$zip") bytes); installs, converts and" \
  "uninstalls cleanly"
