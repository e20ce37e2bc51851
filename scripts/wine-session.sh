#!/usr/bin/env bash
# Keeps one wineserver (and Xvfb, when no display is set) warm for a test run.
#   wine-session.sh start PREFIX_DIR   /   wine-session.sh stop PREFIX_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cmd=${1:?start or stop}
source "$here/wine-env.sh" "${2:?prefix folder}"
case "$cmd" in
  start)
    ks_wine_prefix_ready
    ks_wine_display_ready
    "$WINESERVER" -p
    ;;
  stop)
    "$WINESERVER" -k 2>/dev/null || true
    if [ -z "${KS_KEEP_XVFB:-}" ]; then
      pkill -f "Xvfb :${KS_XVFB_DISPLAY:-97} " 2>/dev/null || true
    fi
    ;;
  *) echo "usage: wine-session.sh start|stop PREFIX_DIR" >&2; exit 2 ;;
esac
