#!/usr/bin/env bash
# Runs one Windows program under Wine in the build's own prefix.
#   wine-run.sh --prefix DIR PROGRAM.exe [ARGS...]
# CMake sets it as the cross-compiling emulator, so CTest runs Windows tests
# through it. The prefix is made once (code page 932, Japanese font mapping,
# no font smoothing) and reused; Xvfb is started when no display is set; sound
# goes to an ALSA null device. A wineserver started by scripts/wine-session.sh
# stays warm across the programs of one test run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=""
if [ "${1:-}" = "--prefix" ]; then prefix=$2; shift 2; fi
[ -n "$prefix" ] || prefix=${KS_WINEPREFIX:-$PWD/wineprefix}
[ $# -ge 1 ] || { echo "usage: wine-run.sh --prefix DIR PROGRAM [ARGS...]" >&2; exit 2; }

source "$here/wine-env.sh" "$prefix"
ks_wine_prefix_ready
ks_wine_display_ready
exec env LC_ALL=ja_JP.UTF-8 "$KS_WINE" "$@"
