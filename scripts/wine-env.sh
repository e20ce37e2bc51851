# Sourced: the environment and helpers for running Windows programs under Wine.
#   source wine-env.sh PREFIX_DIR
# Defines ks_wine_prefix_ready (makes the prefix once, under a lock) and
# ks_wine_display_ready (starts a shared Xvfb when DISPLAY is not set).
ks_prefix_dir=$(mkdir -p "$1" && cd "$1" && pwd)
export WINEPREFIX="$ks_prefix_dir/pfx"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Code page 932 needs LC_ALL (LANG alone is not enough). It is given to Wine
# only, through ks_wine, so the shell does not need the glibc locale.
# ALSA reads ~/.asoundrc: a private home points it at a null device.
export HOME="$ks_prefix_dir/home"
export KS_WINE=/usr/lib/wine/wine64
ks_wine() { env LC_ALL=ja_JP.UTF-8 "$KS_WINE" "$@"; }
export WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver

ks_wine_prefix_ready() {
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

ks_wine_display_ready() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  local disp=":${KS_XVFB_DISPLAY:-97}"
  (
    flock 8
    if ! xdpyinfo -display "$disp" >/dev/null 2>&1; then
      setsid Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null 8>&- &
      for _ in $(seq 50); do
        xdpyinfo -display "$disp" >/dev/null 2>&1 && break
        sleep 0.1
      done
    fi
  ) 8>"/tmp/.ks-xvfb${disp#:}.lock"
  export DISPLAY="$disp"
}
