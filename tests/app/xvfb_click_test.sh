#!/usr/bin/env bash
# Under a real X server: starts velmora, types the two paths, clicks "开始", waits for the
# finished target, saves a screenshot of the screen, then closes the window as its close
# button would and waits for the program to end. Exits 77 (skipped) when the X server or the
# tools that drive it are missing.
# Usage: xvfb_click_test.sh BIN_DIR ARTIFACT_DIR
set -euo pipefail
bin=$1
artifacts=$2

for tool in Xvfb xdotool import convert mdb-export; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tries=$1
  shift
  until "$@"; do
    ((tries-- > 0)) || return 1
    sleep 0.1
  done
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 100 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

source="$work/src.dat"
target="$work/out.mdb"
cp "$bin/sample.dat" "$source"
expected=$("$bin/velmora-dump" "$source" | tail -n +2 | wc -l)

# In a sanitized build the leak check runs at the exit, which this test judges by its status:
# what the system's D-Bus library (the input method's connection) keeps is not ours.
echo "leak:libdbus-1.so" >"$work/lsan.supp"
LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  QT_QPA_PLATFORM=xcb "$bin/velmora" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora$' | head -n1) ||
  fail "the window did not appear: $(cat "$work/app.log")"
eval "$(xdotool getwindowgeometry --shell "$window")"

# The screen as the X server shows it, and one pixel of it in the client area.
screen="$work/screen.png"
take_screenshot() { import -window root "$screen"; }
pixel() { convert "$screen" -format "%[pixel:p{$((X + $1)),$((Y + $2))}]" info:; }
# The path box that shows the keyboard focus draws its frame in another colour than the
# other one, which the toolkit does only once it has activated the window.
focus_shown_in() {
  take_screenshot
  local ori target
  ori=$(pixel 150 5)
  target=$(pixel 150 30)
  case $1 in
    PathOri) [[ $ori != "$target" && $target == "$idle_frame" ]] ;;
    PathTarget) [[ $ori != "$target" && $ori == "$idle_frame" ]] ;;
  esac
}
# Once the window is drawn, PathTarget's frame shows what a box without the focus looks like.
window_drawn() {
  take_screenshot
  [[ $(pixel 2 2) == "srgb(48,150,252)" ]]
}
wait_for 100 window_drawn || fail "the window was not drawn: its background is $(pixel 2 2)"
idle_frame=$(pixel 150 30)

xdotool windowfocus --sync "$window"
has_focus() { [[ $(xdotool getwindowfocus) == "$window" ]]; }
wait_for 50 has_focus || fail "the window did not take the keyboard focus"
# The focus starts in PathOri; Tab leads to PathTarget.
wait_for 100 focus_shown_in PathOri || fail "the focus is not shown in PathOri"
xdotool type --delay 2 "$source"
xdotool key Tab
wait_for 100 focus_shown_in PathTarget || fail "Tab did not lead to PathTarget"
xdotool type --delay 2 "$target"
# Operation lies at (260, 70), 40 x 25, in the client area.
xdotool mousemove --window "$window" 280 82 click 1

rows() { mdb-export "$target" IPTABLE 2>/dev/null | tail -n +2 | wc -l; }
done_converting() { [[ -f $target && ! -e ${target%???}ldb && $(rows) -eq $expected ]]; }
wait_for 300 done_converting || fail "the target did not get its $expected rows (has $(rows))"
# The last frame of the run: the fill reaches the right end of the bar.
full_fill_shown() {
  take_screenshot
  [[ $(pixel 250 87) == "srgb(255,192,128)" ]]
}
wait_for 100 full_fill_shown || fail "the full fill is $(pixel 250 87)"

mkdir -p "$artifacts"
shot="$artifacts/velmora-xvfb.png"
cp "$screen" "$shot"
[[ $(pixel 2 2) == "srgb(48,150,252)" ]] || fail "window background is $(pixel 2 2)"
[[ $(pixel 265 89) == "srgb(128,255,255)" ]] || fail "the button is $(pixel 265 89)"
# The window is centred: its client area's corner lies at the middle minus half its size.
((X + 175 == 512 && Y + 53 == 384)) || echo "note: window at $X,$Y, not centred on 1024x768"

# Closing the window ends the program: the close request, then the process's own exit. The
# wait only catches a program that never ends.
"$bin/xvfb_close_window" "$window" || fail "could not ask the window to close"
ended() {
  local state
  state=$(ps -o stat= -p "$app_pid" 2>/dev/null) || return 0
  [[ $state == Z* ]]
}
wait_for 200 ended || fail "the program still runs after its window was closed"
status=0
wait "$app_pid" || status=$?
app_pid=
((status == 0)) || fail "the program ended with status $status: $(cat "$work/app.log")"

echo "PASS: $expected rows converted by clicks, the program ended with its window; screenshot in $shot"
