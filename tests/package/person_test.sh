#!/usr/bin/env bash
# Uses the Windows package under wine as a person would, with the keyboard (xdotool), on an X
# server and in a wine prefix of its own, and keeps a screenshot of each step in
# BUILD-FOLDER/person-test/ for people to look at:
#  - the installer, in Chinese: its welcome page, where Cancel asks before it cancels and No
#    goes on; the folder page; the finish page, which starts Velmora through the Start-menu
#    entry, in the user's Documents;
#  - the About box and the failure box at 96 and at 144 DPI, every line of their text drawn
#    whole: its ink at least three quarters of the message font's height (ink_lines.pl);
#  - Uninstall.exe while Velmora runs asks to close it first and asks again on Retry; once
#    Velmora is closed, Retry leads to the uninstaller, which removes everything;
#  - on a Windows in another language the installer speaks English, and Yes to its question
#    on Cancel ends it.
# Needs the package (install_test.sh builds it). Quiet unless something fails.
# Usage: tests/package/person_test.sh BUILD-FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
out="$build/person-test"
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
setup="$build/$name-setup.exe"
[ -f "$setup" ] || { echo "person test: no package $setup" >&2; exit 1; }

source scripts/wine-prefix.sh
export_wine_settings "$build/person-wineprefix"
unset DISPLAY
source scripts/wine-window.sh

folder_windows='C:\Program Files\Velmora'
shortcut_windows='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Velmora.lnk'
step=starting

# Keeps the screen as it was, to see what went wrong.
fail() {
  echo "person test: $step: $*" >&2
  [[ -n ${DISPLAY:-} ]] && import -window root "$out/failed.png" 2>/dev/null
  echo "person test: the screen is in $out/failed.png" >&2
  exit 1
}

xvfb_pid=
finish() {
  stop_wine_server
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT

rm -rf "$out" && mkdir -p "$out"
# A run that stopped halfway may have left an installation behind: start afresh then.
stop_wine_server
folder=$WINEPREFIX/drive_c/Program\ Files/Velmora
[ ! -e "$folder" ] || rm -rf "$WINEPREFIX"
make_wine_prefix "$out/wineboot.log"
documents=$(winepath -u "$(wine cmd /c 'echo %USERPROFILE%' | tr -d '\r')\\Documents")
[ -d "$documents" ] || fail "no Documents folder $documents"

# The X window of a shown window whose title matches the regular expression $1, other than
# the windows listed after it. Fails after a minute.
wait_window() {
  local pattern=$1 id _
  shift
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
      [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  fail "no window titled $pattern"
}

wait_gone() {
  local _
  for _ in $(seq 600); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  fail "window $1 stays"
}

# Keys, in xdotool's names, to the window $1.
press() {
  local window=$1
  shift
  xdotool windowfocus "$window"
  sleep 0.2
  xdotool key --delay 40 "$@"
}

type_text() {
  xdotool windowfocus "$1"
  sleep 0.2
  xdotool type --delay 40 "$2"
}

# Closes the window $1 as a person does: a click on a part of it that the windows after it leave
# uncovered, its caption first, and Alt+F4; waits until it has gone.
close_window() {
  local window=$1 X Y WIDTH HEIGHT SCREEN WINDOW x y
  shift
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local left=$X top=$Y right=$((X + WIDTH)) bottom=$((Y + HEIGHT)) cover
  local -a covers=()
  for cover in "$@"; do
    eval "$(xdotool getwindowgeometry --shell "$cover")"
    covers+=("$X $Y $((X + WIDTH)) $((Y + HEIGHT))")
  done
  for ((y = top + 4; y < bottom - 4; y += 4)); do
    for ((x = left + 8; x < right - 8; x += 8)); do
      for cover in "${covers[@]}"; do
        read -r cl ct cr cb <<<"$cover"
        ((x >= cl && x < cr && y >= ct && y < cb)) && continue 2
      done
      xdotool mousemove "$x" "$y" click 1
      sleep 0.3
      xdotool key alt+F4
      wait_gone "$window"
      return 0
    done
  done
  fail "window $window is covered whole"
}

# A screenshot of the window $2, in $out/$1, once the window stands still: two taken a fifth
# of a second apart are alike, so that nothing is read of it while it is still drawing itself.
shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW area _
  eval "$(xdotool getwindowgeometry --shell "$2")"
  area="${WIDTH}x${HEIGHT}+${X}+${Y}"
  import -window root -crop "$area" +repage "$out/shot-before.ppm"
  for _ in $(seq 50); do
    sleep 0.2
    import -window root -crop "$area" +repage "$out/shot-now.ppm"
    if cmp -s "$out/shot-before.ppm" "$out/shot-now.ppm"; then
      convert "$out/shot-now.ppm" "$out/$1"
      rm -f "$out/shot-before.ppm" "$out/shot-now.ppm"
      return 0
    fi
    mv "$out/shot-now.ppm" "$out/shot-before.ppm"
  done
  fail "window $2 never stands still"
}

# The colour of one pixel of the screen, as "R,G,B".
pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- |
    sed -n 's/^0,0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}

# The message font's height in pixels at $1 DPI: wine keeps it for 96.
message_font_pixels() {
  local hex
  hex=$(grep -a -m1 '^"MessageFont"=hex:' "$WINEPREFIX/user.reg" | sed 's/^"MessageFont"=hex://')
  perl -e 'my @b = map { hex } split /,/, $ARGV[0]; my $h = unpack("l<", pack("C4", @b[0..3]));
           printf "%d\n", (abs($h) * $ARGV[1] + 48) / 96' -- "$hex" "$1"
}

# Each line of text of the box $2 at $4 DPI drawn whole, in its screenshot $out/$1: every band
# of ink above the box's button at least three quarters of the font's height, as Chinese glyphs
# fill nearly all of it. $3 is the least number of lines; a box that shows fewer yet, as one
# drawn late does, is shot again for some seconds.
lines_whole() {
  local file=$1 box=$2 least=$3 dpi=$4 font line height _
  font=$(message_font_pixels "$dpi")
  local -a bands lines
  for _ in $(seq 20); do
    shot "$file" "$box"
    mapfile -t bands < <(convert "$out/$file" ppm:- | perl tests/package/ink_lines.pl)
    # The last band is the button.
    lines=()
    ((${#bands[@]} == 0)) || lines=("${bands[@]:0:${#bands[@]}-1}")
    ((${#lines[@]} >= least)) && break
    sleep 0.2
  done
  ((${#lines[@]} >= least)) || fail "$file: ${#lines[@]} lines of text, not $least or more"
  for line in "${lines[@]}"; do
    height=${line#*+}
    ((4 * height >= 3 * font)) ||
      fail "$file: a line drawn $height pixels tall in a $font-pixel font (lines: ${lines[*]})"
  done
  echo "$file: ${#lines[@]} lines, ink (top+height) ${lines[*]}, font $font pixels" >>"$out/lines.txt"
}

# The About box and the failure box of the running Velmora, its window $1, at $2 DPI. The
# failure comes from a source too short to have a header, typed as a name in Documents, the
# folder the window starts in: the target left there shows that it does.
boxes() {
  local window=$1 dpi=$2 box
  step="the About box at $dpi DPI"
  press "$window" Tab Tab Tab Tab Tab space
  box=$(wait_window '^Velmora$' "$window")
  lines_whole "about-${dpi}dpi.png" "$box" 5 "$dpi"
  press "$box" Return
  wait_gone "$box"

  step="the failure box at $dpi DPI"
  printf 'bad' >"$documents/bad.dat"
  rm -f "$documents/qel-bad.mdb"
  press "$window" shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
  type_text "$window" bad.dat
  press "$window" Tab
  type_text "$window" qel-bad.mdb
  press "$window" Tab Tab Tab space
  box=$(wait_window '^不好意思，出错了！$')
  lines_whole "failure-${dpi}dpi.png" "$box" 4 "$dpi"
  press "$box" Return
  wait_gone "$box"
  [ -f "$documents/qel-bad.mdb" ] || fail "the target typed as a name is not in Documents"
}

start_x_server "$out"
set_screen_density "$out" 96
apply_window_settings "$out" >/dev/null 2>&1

step="the installer's welcome page"
wine "$setup" >/dev/null 2>&1 &
installer=$(wait_window '^Velmora 安装$')
sleep 1
shot installer-1-welcome.png "$installer"
# The welcome and the finish page have a picture down their left side, the others not.
eval "$(xdotool getwindowgeometry --shell "$installer")"
side_x=$((X + 20)) side_y=$((Y + HEIGHT / 2))
picture=$(pixel "$side_x" "$side_y")
step="Cancel on the welcome page"
press "$installer" Escape
asks=$(wait_window '^Velmora 安装$' "$installer")
sleep 0.5
shot installer-2-cancel-asks.png "$asks"
press "$asks" n
wait_gone "$asks"
step="the folder page"
press "$installer" Return
for _ in $(seq 600); do
  [ "$(pixel "$side_x" "$side_y")" != "$picture" ] && break
  sleep 0.1
done
[ "$(pixel "$side_x" "$side_y")" != "$picture" ] || fail "no folder page"
sleep 0.5
shot installer-3-folder.png "$installer"
step="the finish page"
press "$installer" Return
finished=
for _ in $(seq 600); do
  [ -e "$folder/Uninstall.exe" ] && [ "$(pixel "$side_x" "$side_y")" = "$picture" ] &&
    finished=1 && break
  sleep 0.1
done
[ -n "$finished" ] || fail "no finish page"
sleep 0.5
shot installer-4-finish.png "$installer"
step="starting Velmora from the finish page"
press "$installer" Return
velmora=$(wait_window '^Velmora$')
close_window "$velmora"

# Velmora as the Start-menu entry starts it, at each density; the uninstaller's turn comes
# while the last one runs.
for dpi in 144 96; do
  set_screen_density "$out" "$dpi"
  step="starting Velmora at $dpi DPI"
  wine explorer.exe "$shortcut_windows" >/dev/null 2>&1 &
  velmora=$(wait_window '^Velmora$')
  sleep 1
  boxes "$velmora" "$dpi"
  [ "$dpi" = 96 ] || close_window "$velmora"
done

step="Uninstall.exe while Velmora runs"
wine "$folder_windows\\Uninstall.exe" >/dev/null 2>&1 &
asks=$(wait_window '^Velmora 卸载 ?$')
sleep 0.5
shot uninstall-1-velmora-runs.png "$asks"
step="Retry while Velmora still runs"
press "$asks" Return
wait_gone "$asks"
asks=$(wait_window '^Velmora 卸载 ?$')
step="Retry once Velmora is closed"
close_window "$velmora" "$asks"
press "$asks" Return
wait_gone "$asks"
uninstaller=$(wait_window '^Velmora 卸载 ?$')
sleep 1
shot uninstall-2-confirm.png "$uninstaller"
step="the uninstaller"
press "$uninstaller" Return
for _ in $(seq 600); do
  [ ! -e "$folder" ] && break
  sleep 0.1
done
[ ! -e "$folder" ] || fail "left behind: $(ls -A "$folder")"
sleep 0.5
shot uninstall-3-done.png "$uninstaller"
press "$uninstaller" Return
wait_gone "$uninstaller"

# On a Windows that speaks neither language, the installer speaks English.
step="the installer in English"
LC_ALL=C.UTF-8 command wine "$setup" >/dev/null 2>&1 &
installer=$(wait_window '^Velmora Setup$')
sleep 1
shot installer-5-english.png "$installer"
press "$installer" Escape
asks=$(wait_window '^Velmora Setup$' "$installer")
press "$asks" y
wait_gone "$installer"

echo "person test: installer, About and failure boxes at 96 and 144 DPI, uninstaller;" \
  "screenshots in $(realpath --relative-to=. "$out")"
