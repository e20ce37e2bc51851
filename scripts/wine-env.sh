# Sourced: the environment and helpers for running Windows programs under Wine.
#   source wine-env.sh PREFIX_DIR
# Defines ks_windows_path, ks_wait_for_file, ks_wine_prefix_ready (makes the
# prefix once, under a lock, and applies the Direct3D and X11 settings once),
# ks_wine_display_ready (starts the prefix's Xvfb when DISPLAY is not set)
# and ks_wine_display_stop (stops that Xvfb).
ks_prefix_dir=$(mkdir -p "$1" && cd "$1" && pwd)
export WINEPREFIX="$ks_prefix_dir/pfx"
# Wine's own messages are off, but for the loader's errors: a program whose
# libraries do not load otherwise ends at once without a word.
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml="
# Code page 932 needs LC_ALL (LANG alone is not enough). It is given to Wine
# only, through ks_wine, so the shell does not need the glibc locale.
# ALSA reads ~/.asoundrc: a private home points it at a null device.
export HOME="$ks_prefix_dir/home"
export KS_WINE=/usr/lib/wine/wine64
ks_wine() { env LC_ALL=ja_JP.UTF-8 "$KS_WINE" "$@"; }
# The Windows path of a Unix path, through Wine's drive Z:.
ks_windows_path() { local path=$1; printf 'Z:%s' "${path//\//\\}"; }
# Waits up to a minute for a Windows program to write FILE; true once it holds
# something.
ks_wait_for_file() {
  for _ in $(seq 600); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
export WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver

ks_wine_prefix_ready() {
  ks_wine_prefix_made
  ks_wine_settings_ready
}

# Settings applied apart from the first set-up, under a marker of their own,
# so prefixes made before a setting was added get it too (a new setting gets
# a new marker name).
# - Direct3D: the command stream runs on the calling thread (CSMT off). With
#   CSMT on, wined3d's command thread and the program's thread spin-wait for
#   each other, and on a busy machine with a software GL driver (Mesa llvmpipe
#   under Xvfb) that spinning took half of the CPU time of a Direct3D 7 frame
#   and doubled its time.
# - X11: Wine places its windows itself instead of leaving them to a window
#   manager ("Managed"="N"). Xvfb runs none, and a managed window that is
#   hidden (a message box closing, the launch dialog, the engine window at
#   its end) made Wine wait 2 s for a manager to mark it withdrawn.
ks_wine_settings_ready() {
  local marker="$ks_prefix_dir/settings-ready-2"
  [ -f "$marker" ] && return 0
  (
    flock 9
    [ -f "$marker" ] && exit 0
    local reg="$ks_prefix_dir/settings.reg"
    {
      printf 'Windows Registry Editor Version 5.00\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Direct3D]\r\n'
      printf '"csmt"=dword:00000000\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n'
      printf '"Managed"="N"\r\n'
    } > "$reg"
    # No wait for the server to end here: a warm session's server never does.
    # So the display comes first: a server kept warm must not keep a desktop
    # that was made without one (no window could be made on it).
    ks_wine_display_ready 9>&- || exit 1
    ks_wine regedit /S "$reg" >>"$ks_prefix_dir/wineboot.log" 2>&1 9>&- || exit 1
    touch "$marker"
  ) 9>"$ks_prefix_dir/.lock"
}

ks_wine_prefix_made() {
  [ -f "$ks_prefix_dir/ready" ] && return 0
  (
    flock 9
    [ -f "$ks_prefix_dir/ready" ] && exit 0
    rm -rf "$WINEPREFIX" "$HOME"
    mkdir -p "$HOME"
    cat > "$HOME/.asoundrc" <<'ALSA'
pcm.!default { type null }
ctl.!default { type hw card 0 }
pcm.null { type null }
ALSA
    # Children must not inherit the lock's descriptor, or they hold the lock.
    ks_wine wineboot -i >"$ks_prefix_dir/wineboot.log" 2>&1 9>&- || true
    "$WINESERVER" -w 9>&-
    # Japanese system faces map to the IPA Gothic font; no font smoothing, so
    # rendered text is the same on every machine.
    local reg="$ks_prefix_dir/setup.reg"
    {
      printf 'Windows Registry Editor Version 5.00\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
      printf '"ＭＳ ゴシック"="IPAGothic"\r\n'
      printf '"ＭＳ Ｐゴシック"="IPAPGothic"\r\n'
      printf '"MS Gothic"="IPAGothic"\r\n'
      printf '"MS PGothic"="IPAPGothic"\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n'
      printf '"FontSmoothing"="0"\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n'
      printf '"Audio"="alsa"\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n'
      printf '"ShowCrashDialog"=dword:00000000\r\n'
    } | iconv -f UTF-8 -t UTF-16 > "$reg"
    ks_wine regedit /S "$reg" >>"$ks_prefix_dir/wineboot.log" 2>&1 9>&-
    "$WINESERVER" -w 9>&-
    touch "$ks_prefix_dir/ready"
  ) 9>"$ks_prefix_dir/.lock"
}

# The Xvfb of this prefix: "$ks_prefix_dir/xvfb" holds its display and process
# id, so that only the run that owns a prefix stops it (ks_wine_display_stop),
# never an Xvfb that another run started. Without KS_XVFB_DISPLAY it takes a
# free display of its own.
ks_xvfb_state="$ks_prefix_dir/xvfb"

# The recorded Xvfb: sets ks_xvfb_display and ks_xvfb_pid from the state file;
# true when that process is still an Xvfb.
ks_xvfb_recorded() {
  ks_xvfb_display="" ks_xvfb_pid=""
  [ -f "$ks_xvfb_state" ] || return 1
  read -r ks_xvfb_display ks_xvfb_pid <"$ks_xvfb_state" || true
  [ -n "$ks_xvfb_pid" ] && [ -n "$ks_xvfb_display" ] || return 1
  grep -qa Xvfb "/proc/$ks_xvfb_pid/cmdline" 2>/dev/null
}

# True when the display answers, waiting up to about five seconds.
ks_xvfb_answers() {
  for _ in $(seq 50); do
    xdpyinfo -display "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Under the prefix's Xvfb lock (descriptor 8): prints the display of the
# prefix's running Xvfb, starting one first when there is none.
ks_xvfb_locked_display() (
  flock 8
  if ks_xvfb_recorded; then
    # Our own Xvfb is running: use it; one that stopped answering is ended
    # and replaced.
    if ks_xvfb_answers "$ks_xvfb_display"; then echo "$ks_xvfb_display"; exit 0; fi
    kill "$ks_xvfb_pid" 2>/dev/null
  fi
  rm -f "$ks_xvfb_state"
  ready="$ks_prefix_dir/xvfb.ready" pidfile="$ks_prefix_dir/xvfb.pid"
  rm -f "$ready" "$pidfile"
  if [ -n "${KS_XVFB_DISPLAY:-}" ]; then
    # A fixed display: use it when something already serves it.
    if xdpyinfo -display ":$KS_XVFB_DISPLAY" >/dev/null 2>&1; then
      echo ":$KS_XVFB_DISPLAY"; exit 0
    fi
    set -- ":$KS_XVFB_DISPLAY"
  else
    set -- -displayfd 9
  fi
  # The shell records its own process id and becomes Xvfb, so the id is
  # Xvfb's whether or not setsid had to fork.
  setsid sh -c 'echo $$ >"$0"; exec Xvfb "$@" -screen 0 1280x1024x24 -nolisten tcp' \
    "$pidfile" "$@" >/dev/null 2>&1 </dev/null 8>&- 9>"$ready" &
  started=""
  for _ in $(seq 100); do
    if [ -n "${KS_XVFB_DISPLAY:-}" ]; then
      xdpyinfo -display ":$KS_XVFB_DISPLAY" >/dev/null 2>&1 && started=":$KS_XVFB_DISPLAY"
    elif [ -s "$ready" ]; then
      started=":$(head -n 1 "$ready")"
    fi
    [ -n "$started" ] && [ -s "$pidfile" ] && break
    sleep 0.1
  done
  rm -f "$ready"
  [ -n "$started" ] || { echo "wine-env: Xvfb did not start" >&2; exit 1; }
  # Written whole under another name, then renamed: a reader never sees half.
  echo "$started $(cat "$pidfile")" >"$ks_xvfb_state.new"
  mv -f "$ks_xvfb_state.new" "$ks_xvfb_state"
  rm -f "$pidfile"
  echo "$started"
)

ks_wine_display_ready() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local disp
  disp=$(ks_xvfb_locked_display 8>"$ks_prefix_dir/.xvfb.lock") || return 1
  export DISPLAY="$disp"
}

# Stops the Xvfb this prefix started (by its process id), if it still runs.
ks_wine_display_stop() {
  (
    flock 8
    if ks_xvfb_recorded; then
      kill "$ks_xvfb_pid" 2>/dev/null || true
    fi
    rm -f "$ks_xvfb_state"
  ) 8>"$ks_prefix_dir/.xvfb.lock"
}
