#!/usr/bin/env bash
# Keeps one wineserver (and the prefix's own Xvfb, when no display is set)
# warm for a test run; stop ends exactly those two.
#   wine-session.sh start PREFIX_DIR [WARMUP.exe]   /   wine-session.sh stop PREFIX_DIR
# WARMUP.exe (default: wine_warmup.exe beside the prefix folder) is started
# once with its output sent nowhere, so that the Wine services it starts do not
# hold the output of the first test open; it stays to keep the desktop open
# until stop.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmd=${1:?start or stop}
source "$here/wine-env.sh" "${2:?prefix folder}"
case "$cmd" in
  start)
    ks_wine_prefix_ready
    ks_wine_display_ready
    # Its output goes nowhere: a lasting server must not hold our caller's pipe.
    "$WINESERVER" -p >/dev/null 2>&1 </dev/null || true  # fails when one runs already
    warmup=${3:-$(dirname "$ks_prefix_dir")/wine_warmup.exe}
    if [ -f "$warmup" ]; then
      # It stays, holding the desktop, until stop ends the server; detached
      # from our output and process group. The run goes on once it is ready.
      ready="$ks_prefix_dir/session.ready"
      rm -f "$ready"
      setsid env LC_ALL=ja_JP.UTF-8 "$KS_WINE" "$warmup" "$(ks_windows_path "$ready")" >/dev/null 2>&1 </dev/null &
      ks_wait_for_file "$ready" || echo "wine-session: the warm-up program did not get ready in 60 s" >&2
    fi
    ;;
  stop)
    "$WINESERVER" -k 2>/dev/null || true
    # Only the Xvfb this prefix started, by its recorded process id.
    if [ -z "${KS_KEEP_XVFB:-}" ]; then
      ks_wine_display_stop
    fi
    ;;
  *) echo "usage: wine-session.sh start|stop PREFIX_DIR" >&2; exit 2 ;;
esac
