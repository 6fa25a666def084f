# Sourced by the scripts that run the Windows window under wine: an X server of their own and
# the wine prefix's settings for the window. Needs WINEPREFIX set and the prefix made.

# Starts Xvfb on a free display, which it names once it is ready, and exports DISPLAY. The
# caller kills $xvfb_pid at its end (after `wineserver -k`, or wine's helpers complain about
# the X server leaving). Fails after a generous wait.
start_x_server() {
  local folder=$1
  rm -f "$folder/xvfb.display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/xvfb.display" \
    2>"$folder/xvfb.log" &
  xvfb_pid=$!
  local _
  for _ in $(seq 300); do
    [[ -s $folder/xvfb.display ]] && break
    sleep 0.1
  done
  if [[ ! -s $folder/xvfb.display ]]; then
    cat "$folder/xvfb.log" >&2
    echo "no X server" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$folder/xvfb.display")"
}

# With no window manager on the X server, wine manages the windows itself: it draws their
# frames, as Windows does, and never waits for a window manager to let a window go. (The fonts
# are the prefix's own: make_wine_prefix in wine-prefix.sh.)
apply_window_settings() {
  local folder=$1
  registry_file '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' \
    >"$folder/window-settings.reg"
  wine regedit /S "$folder/window-settings.reg"
}

# The screen's density, $2 dots per inch, for every program of the prefix from now on, as the
# display settings of Windows set it; the registry file goes into the folder $1. wine reads the
# density when its server starts, so the server starts anew.
set_screen_density() {
  local folder=$1 value
  value=$(printf '%08x' "$2")
  registry_file \
    '[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]' \
    "\"LogPixels\"=dword:$value" '' '[HKEY_CURRENT_USER\Control Panel\Desktop]' \
    "\"LogPixels\"=dword:$value" '' >"$folder/density.reg"
  wine regedit /S "$folder/density.reg" && start_wine_server
}
