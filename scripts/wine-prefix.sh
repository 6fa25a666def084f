# Sourced by the scripts that run the tests under wine: the wine settings they share, the
# making of a wine prefix, and a wine server that lasts exactly as long as the run.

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

# Exports the settings of every wine process of the tests, for the prefix $1. Fails when wine
# lacks its preloader.
export_wine_settings() {
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No Mono, Gecko or menu entries: nothing here needs them, and their installers want a
  # display.
  export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
  require_wine_preloader
}

# Makes the prefix $WINEPREFIX if it is not there yet, with wineboot's output in $1. Fails,
# showing that output, when the prefix cannot be made.
make_wine_prefix() {
  local boot_log=$1
  [[ -f $WINEPREFIX/system.reg ]] && return 0
  # The first start makes the prefix (some ten seconds); its helpers outlive wineboot, so
  # wait for them rather than let them write into the next step's output.
  if ! (unset DISPLAY && wineboot --init && wineserver -w) >"$boot_log" 2>&1; then
    cat "$boot_log" >&2
    return 1
  fi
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
