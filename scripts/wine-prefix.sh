# Sourced by the scripts that run Windows programs under wine: the settings every wine process
# of the build and the tests shares, the making of a wine prefix that stands for our users'
# Windows, and a wine server that lasts exactly as long as the run.

# Our users' Windows is Chinese: the system's own buttons say "确定" and code page 936 is the
# system's. wine takes its locale from the environment, so only wine's processes are given
# it; the scripts' own tools keep theirs. The locale must exist on this machine
# (bash scripts/setup.sh makes it).
wine_locale=zh_CN.UTF-8

# wine reserves the address ranges that Windows programs need (the shared user data page at
# 0x7ffe0000 among them) through its preloader, before anything else is mapped. Without it,
# the kernel's random placement of the heap (anywhere in the 1 GiB above the loader) covers
# that page about once in 8000 starts, and the program ends at once with exit status 1,
# silently under WINEDEBUG=-all. Debian ships the preloader in a package of its own.
require_wine_preloader() {
  local loader
  for loader in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
    [[ -x $loader ]] || continue
    [[ -x $loader-preloader ]] && return 0
    echo "wine: $loader-preloader is missing (Debian's wine64-preloader; bash scripts/setup.sh" \
      "installs it): without it a program under wine fails to start now and then" >&2
    return 1
  done
  echo "wine: no 64-bit wine loader found" >&2
  return 1
}

# Without the locale wine falls back to English, and the tests would pass on a Windows unlike
# our users'.
require_wine_locale() {
  locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8' && return 0
  echo "wine: the locale $wine_locale is missing (bash scripts/setup.sh makes it)" >&2
  return 1
}

# Exports the settings of every wine process of the build and the tests, for the prefix $1.
# Fails when wine lacks its preloader or the locale is missing.
export_wine_settings() {
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No Mono or Gecko, whose installers want a display, and no winemenubuilder, which would
  # write .desktop, .menu and icon files into $HOME for the Start-menu entry. wine separates
  # the entries with semicolons; a comma joins names that share one setting.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  require_wine_preloader && require_wine_locale
}

# wine and wineboot in our users' locale (see wine_locale).
wine() { LC_ALL=$wine_locale command wine "$@"; }
wineboot() { LC_ALL=$wine_locale command wineboot "$@"; }

# A registry file for regedit, on standard output: the lines given (a key in brackets, then its
# values), in the UTF-16 that regedit reads.
registry_file() {
  printf '\xff\xfe'
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "$@" | iconv -f UTF-8 -t UTF-16LE
}

# The prefix's settings, as a registry file: faces of Debian's WenQuanYi fonts for those of a
# Chinese Windows. The dialog, message-box and tooltip faces become Micro Hei, which wine draws
# smooth at every size; SimSun among them, since wine's Chinese locale puts it in place of "MS
# Shell Dlg", the face of those texts. (Zen Hei's outline is drawn unsmoothed up to 16 pixels,
# as its own tables ask, and loses strokes there, which those texts cannot spare; the Sharp
# face, reached through font linking at sizes it has no glyphs for, clipped them.) 宋体, the
# window's own face, asked for by name at its 9 points, becomes Zen Hei Sharp: at 96 DPI its
# 12-pixel glyphs are drawn whole, as SimSun's own at that size are, and at higher densities its
# smooth outline.
wine_prefix_settings() {
  local face lines=('[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]')
  for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Microsoft YaHei" "SimSun"; do
    lines+=("\"$face\"=\"WenQuanYi Micro Hei\"")
  done
  lines+=('"宋体"="WenQuanYi Zen Hei Sharp"')
  registry_file "${lines[@]}"
}

# wine links the prefix's Documents, Desktop, Downloads and the like to the home folder, so
# that a file a test saves there would land in $HOME: each becomes a folder of the prefix.
keep_prefix_out_of_home() {
  local link
  while IFS= read -r -d '' link; do
    rm "$link" && mkdir "$link"
  done < <(find "$WINEPREFIX/drive_c" -type l -print0)
}

# Makes the prefix $WINEPREFIX if it is not there yet, with wineboot's output in $1, and gives
# it the settings above. Fails, showing that output, when the prefix cannot be made. Steps of a
# parallel build may call it at once: one makes the prefix, the others wait for it.
make_wine_prefix() {
  local boot_log=$1
  local stamp=$WINEPREFIX/velmora-settings.reg
  mkdir -p "$(dirname "$WINEPREFIX")"
  # The lock is the subshell's alone: a wine server started inside it would hold it for as long
  # as it runs, so wine gets no copy of it.
  (
    flock 9
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      # The first start makes the prefix (some ten seconds); its helpers outlive wineboot, so
      # wait for them rather than let them write into the next step's output.
      if ! (unset DISPLAY && wineboot --init && wineserver -w) >"$boot_log" 2>&1 9>&-; then
        cat "$boot_log" >&2
        exit 1
      fi
    fi
    if ! wine_prefix_settings | cmp -s - "$stamp"; then
      keep_prefix_out_of_home
      wine_prefix_settings >"$stamp.new"
      if ! (unset DISPLAY && wine regedit /S "$(winepath -w "$stamp.new")") >>"$boot_log" 2>&1 \
        9>&-; then
        cat "$boot_log" >&2
        exit 1
      fi
      mv "$stamp.new" "$stamp"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# Starts the prefix's wine server for the whole run, so that the test programs do not each
# start and stop one, and the prefix's services with it. A server left by an earlier run goes
# first: it may know that run's display or an older wine. Plain `-p` means "stay until ended":
# with a time limit the server ends once the run has been idle that long, and takes with it a
# program that starts in the seconds it takes to go.
# The first program of a server starts the prefix's services and waits for them (a second or
# more on a busy machine), and the services keep its stderr for as long as they run: had that
# been a pipe, its reader would wait for them to the end of the run (cmake's listing of a test
# program's tests then fails after its 5 s). A program that does nothing, with no output,
# takes both here. It also makes the desktop that every later window joins, with the display
# it sees: a caller that shows windows starts its X server first.
start_wine_server() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

# Ends the prefix's wine server and whatever still runs in the prefix; for the run's exit.
stop_wine_server() {
  wineserver -k >/dev/null 2>&1 || true
}
